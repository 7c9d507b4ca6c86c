// Notifications as balloons of the program's tray icon: what the Windows API
// offers without a notification SDK; Windows 10 and later show them as
// notifications of the program.
#pragma once

#include <functional>

#include "shell/facilities.h"
#include "shell/win32/tray/tray_icon.h"

namespace qv::shell::win32 {

class BalloonNotifier final : public Notifier {
 public:
  // tray: the icon the balloons come from, none before it exists.
  explicit BalloonNotifier(std::function<NotifyIcon*()> tray) : tray_(std::move(tray)) {}
  Result<void> notify(const std::string& title, const std::string& body) override;

 private:
  std::function<NotifyIcon*()> tray_;
};

}  // namespace qv::shell::win32
