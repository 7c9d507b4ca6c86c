#include "shell/gtk/webview/spell_checking.h"

#include "shell/spelling.h"

namespace qv::shell::gtk {
namespace {

// The engine skips names it has no dictionary for; what it loaded is what it reports.
std::size_t load(WebKitWebContext* context, const std::vector<std::string>& names) {
  std::vector<const char*> list;
  for (const auto& name : names) list.push_back(name.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  const char* const* loaded = webkit_web_context_get_spell_checking_languages(context);
  std::size_t n = 0;
  while (loaded != nullptr && loaded[n] != nullptr) ++n;
  return n;
}

}  // namespace

std::vector<std::string> enable_spell_checking(WebKitWebContext* context,
                                               const std::vector<std::string>& languages,
                                               const std::vector<std::string>& user_locales) {
  std::vector<std::string> chosen;
  for (const auto& names : spelling_candidates(languages, user_locales)) {
    for (const auto& name : names) {
      std::vector<std::string> trial = chosen;
      trial.push_back(name);
      if (load(context, trial) > chosen.size()) {
        chosen = std::move(trial);
        break;
      }
    }
  }
  // An empty list would have the engine pick a dictionary of its own choosing.
  if (chosen.empty()) {
    webkit_web_context_set_spell_checking_enabled(context, FALSE);
    return chosen;
  }
  load(context, chosen);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  return chosen;
}

}  // namespace qv::shell::gtk
