// Notifications as the system's toasts, and as balloons of the tray icon when a
// toast cannot be handed over (older systems, Wine). Once the system turned out to
// have no toast API at all, balloons only for the rest of the session.
#pragma once

#include <memory>

#include "shell/facilities.h"
#include "shell/win32/notifications/toast_notifier.h"

namespace qv::shell::win32 {

class FallbackNotifier final : public Notifier {
 public:
  FallbackNotifier(std::unique_ptr<ToastNotifier> toast, std::unique_ptr<Notifier> balloon)
      : toast_(std::move(toast)), balloon_(std::move(balloon)) {}
  // The toast's success, else the balloon's result.
  Result<void> notify(const std::string& title, const std::string& body) override;

 private:
  std::unique_ptr<ToastNotifier> toast_;
  std::unique_ptr<Notifier> balloon_;
};

}  // namespace qv::shell::win32
