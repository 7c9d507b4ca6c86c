#include "shell/gtk/ui_language.h"

#include <clocale>
#include <cstring>

namespace qv::shell::gtk {
namespace {

constexpr const char* kSpanish = "es";
// Built into the C library: there whatever locales the system has generated.
constexpr const char* kMessagesLocale = "C.UTF-8";
constexpr const char* kChanged[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES"};

bool is_plain(const char* locale) {
  return locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
}

}  // namespace

UserLanguage UserLanguage::speak_spanish() {
  UserLanguage user;
  for (const char* name : kChanged) {
    const char* value = g_getenv(name);
    user.saved_.emplace_back(name,
                             value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  // gettext takes LANGUAGE only when messages have a locale other than C. The engine's
  // processes read it from the environment they inherit, so the environment gets one:
  // for messages alone when the user's settings load, else for everything (what does
  // not load is C anyway).
  const char* all = std::setlocale(LC_ALL, "");
  if (is_plain(std::setlocale(LC_MESSAGES, nullptr))) {
    if (all != nullptr && g_getenv("LC_ALL") == nullptr) {
      g_setenv("LC_MESSAGES", kMessagesLocale, TRUE);
    } else {
      g_setenv("LC_ALL", kMessagesLocale, TRUE);
    }
  }
  g_setenv("LANGUAGE", kSpanish, TRUE);
  std::setlocale(LC_ALL, "");
  return user;
}

void UserLanguage::restore_in(GAppLaunchContext* context) const {
  for (const auto& [name, value] : saved_) {
    if (value) {
      g_app_launch_context_setenv(context, name.c_str(), value->c_str());
    } else {
      g_app_launch_context_unsetenv(context, name.c_str());
    }
  }
}

std::vector<std::string> UserLanguage::locale_names() const {
  auto saved = [this](const char* name) -> std::string {
    for (const auto& [key, value] : saved_) {
      if (key == name) return value.value_or("");
    }
    const char* now = g_getenv(name);  // not changed by the switch
    return now != nullptr ? now : "";
  };
  std::vector<std::string> names;
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = saved(name);
    if (!locale.empty()) break;
  }
  // A language list counts only beside a real locale, as in gettext.
  std::string list = saved("LANGUAGE");
  if (!list.empty() && !locale.empty() && !is_plain(locale.c_str())) {
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) names.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  if (!locale.empty()) names.push_back(locale);
  return names;
}

void prefer_spanish(WebKitWebContext* context) {
  const char* const languages[] = {kSpanish, nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
}

}  // namespace qv::shell::gtk
