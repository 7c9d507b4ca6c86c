// The shell's facilities, as the program uses them.
// Implemented on Linux by linux/xdg_autostart, gtk/notifier and gtk/link_opener; on
// Windows by win32/autostart/registry_autostart, win32/notifications/notifier and
// win32/link_opener.
#pragma once

#include <string>

#include "shell/result.h"

namespace qv::shell {

// Start-at-login registration.
class AutostartRegistrar {
 public:
  virtual ~AutostartRegistrar() = default;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

// Native notifications: returns once the notification is queued; fails only when
// it cannot be created.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Result<void> notify(const std::string& title, const std::string& body) = 0;
};

// Opens a URL with the system's default handler.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  virtual Result<void> open(const std::string& url) = 0;
};

}  // namespace qv::shell
