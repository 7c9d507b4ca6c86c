/*
 * Tries the toast, then the balloon with the same text; the toast's own error is dropped on the
 * way.
 */
#include "shell/win32/notifications/notifier.h"

namespace qv::shell::win32 {

Result<void> FallbackNotifier::notify(const std::string& title, const std::string& body) {
  if (!toast_->api_absent()) {
    auto shown = toast_->notify(title, body);
    if (shown) return shown;
  }
  return balloon_->notify(title, body);
}

}  // namespace qv::shell::win32
