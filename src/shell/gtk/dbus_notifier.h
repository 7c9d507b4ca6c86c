// Native notifications through the desktop's notification server (D-Bus).
#pragma once

#include <gio/gio.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/facilities.h"

namespace qv::shell::gtk {

class DbusNotifier final : public Notifier {
 public:
  DbusNotifier(std::string app_name, std::string desktop_entry);
  ~DbusNotifier() override;

  // Connects to the session bus; without one no notification can be created.
  Result<void> start();
  Result<void> notify(const std::string& title, const std::string& body) override;

 private:
  std::string app_name_;
  std::string desktop_entry_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_error_;
  void send(const std::string& title, const std::string& body);

  bool caps_known_ = false;
  bool body_markup_ = false;
  // Sent once the server has said whether it reads markup (an answer or an error).
  std::vector<std::pair<std::string, std::string>> waiting_;
};

// Notification servers may read the body as markup; this keeps text as text.
std::string escape_markup(const std::string& text);

}  // namespace qv::shell::gtk
