#include "shell/win32/notifications/balloon_notifier.h"

namespace qv::shell::win32 {

Result<void> BalloonNotifier::notify(const std::string& title, const std::string& body) {
  NotifyIcon* tray = tray_ ? tray_() : nullptr;
  if (tray == nullptr) return fail("no hay icono en el área de notificación para el aviso");
  return tray->show_balloon(title, body);
}

}  // namespace qv::shell::win32
