// Every text the program shows is Spanish, the toolkit's and the web engine's own
// (menus, dialogs, form controls) included, whatever the user's locale.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::shell::gtk {

// The language settings of the user's environment as they were before the program
// changed them, for the programs it starts on the user's behalf.
class UserLanguage {
 public:
  // Switches this process, and the engine's processes it starts later, to Spanish
  // messages. Call it before GTK starts, while the process has one thread.
  static UserLanguage speak_spanish();

  // A program started through the context gets the user's own settings back: the
  // user's browser is not the program's to translate.
  void restore_in(GAppLaunchContext* context) const;

  // The user's message locales, most wanted first, as the C library would take them
  // from the environment before the switch ("LANGUAGE" list, else the first of
  // "LC_ALL", "LC_MESSAGES", "LANG").
  std::vector<std::string> locale_names() const;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The engine asks pages for Spanish, and tells them so.
void prefer_spanish(WebKitWebContext* context);

}  // namespace qv::shell::gtk
