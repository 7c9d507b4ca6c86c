/*
 * Decides where the main window goes when it is out of the way: hidden if the tray icon is on
 * screen, minimised otherwise, so there is always a way back to it.
 */
#include "put_away.h"

#include "main_window.h"
#include "markers.h"
#include "platform_texts.h"
#include "tray.h"

namespace qv {
namespace {

void minimize_if_hidden(shell::Shell& shell) {
  shell::Window* main = shell.find_window(kMainLabel);
  if (main == nullptr) return;
  // A window whose state cannot be read is left where it is.
  if (main->is_visible().value_or(true)) return;
  (void)main->minimize();
}

}  // namespace

bool tray_on_screen(shell::Shell& shell) {
  shell::TrayIcon* tray = shell.find_tray(kTrayId);
  return tray != nullptr && tray->is_shown_by_host().value_or(false);
}

void put_away_main_window(shell::Shell& shell, shell::Window& main) {
  if (!tray_on_screen(shell)) {
    (void)main.minimize();
    return;
  }
  (void)main.hide();
  // Asked only after hiding, so minimising does not use up the one-time hint.
  if (first_time(shell.app_data_dir(), kTrayHintMarker)) {
    (void)shell.notifier().notify(kTrayHintTitle, kPlatformTexts.tray_hint_body);
  }
}

void start_put_away(shell::Shell& shell) {
  shell::TrayIcon* tray = shell.find_tray(kTrayId);
  // A tray whose host state is not known is no reason to minimise yet; on_tray_host_change does so
  // if told the icon is not shown.
  if (tray != nullptr && !tray->is_shown_by_host().has_value()) return;
  if (!tray_on_screen(shell)) minimize_if_hidden(shell);
}

void on_tray_host_change(shell::Shell& shell, bool shown) {
  if (!shown) minimize_if_hidden(shell);
}

}  // namespace qv
