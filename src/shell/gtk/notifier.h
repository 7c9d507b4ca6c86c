// Native notifications through the desktop's notification server (D-Bus).
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/facilities.h"

namespace qv::shell::gtk {

class DbusNotifier final : public Notifier {
 public:
  // on_click: a click on one of ours (the server's default action), on the UI thread.
  DbusNotifier(std::string app_name, std::string desktop_entry, std::function<void()> on_click);
  ~DbusNotifier() override;
  DbusNotifier(const DbusNotifier&) = delete;
  DbusNotifier& operator=(const DbusNotifier&) = delete;

  // Connects to the session bus; without one no notification can be created.
  Result<void> start();
  // UI thread only.
  Result<void> notify(const std::string& title, const std::string& body) override;

 private:
  std::string app_name_;
  std::string desktop_entry_;
  std::function<void()> on_click_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_error_;
  // Cancelled on destruction, so no reply reaches a notifier that is gone.
  GCancellable* cancel_ = nullptr;
  guint action_signal_ = 0;
  guint closed_signal_ = 0;
  void send(const std::string& title, const std::string& body);
  void on_signal(const char* member, GVariant* params);

  bool caps_known_ = false;
  bool body_markup_ = false;
  bool actions_ = false;
  // Sent once the server has said what it can do (an answer or an error).
  std::vector<std::pair<std::string, std::string>> waiting_;
  // Ids of ours the server still shows or keeps; other programs' ids are not ours to act on.
  std::set<std::uint32_t> shown_;
};

// Notification servers may read the body as markup; this keeps text as text.
std::string escape_markup(const std::string& text);

}  // namespace qv::shell::gtk
