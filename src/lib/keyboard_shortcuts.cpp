#include "keyboard_shortcuts.h"

#include <cmath>

#include "main_window.h"
#include "page_zoom.h"

namespace qv {
namespace {

void change_zoom(shell::Shell& shell, shell::Window& window, Shortcut shortcut) {
  double now = window.zoom();
  double next = shortcut == Shortcut::ZoomIn    ? zoom_in(now)
                : shortcut == Shortcut::ZoomOut ? zoom_out(now)
                                                : kDefaultZoom;
  if (std::abs(next - now) < 1e-9) return;
  if (!window.set_zoom(next)) return;
  // Not being able to remember the level only means the next run starts at the old one.
  (void)store_zoom(shell.app_data_dir(), next);
}

}  // namespace

std::optional<Shortcut> shortcut_for(const shell::Keystroke& key) {
  if (key.alt || key.super) return std::nullopt;
  if (key.key == "F5") {
    if (key.shift) return std::nullopt;
    return Shortcut::Reload;
  }
  if (!key.ctrl) return std::nullopt;
  // Keyboards differ in which of these need Shift, so Shift does not matter for them.
  if (key.key == "+" || key.key == "=") return Shortcut::ZoomIn;
  if (key.key == "-") return Shortcut::ZoomOut;
  if (key.key == "0") return Shortcut::ZoomReset;
  if (key.shift) return std::nullopt;
  if (key.key == "q") return Shortcut::Quit;
  if (key.key == "w") return Shortcut::CloseToTray;
  if (key.key == "r") return Shortcut::Reload;
  return std::nullopt;
}

void on_key_event(shell::Shell& shell, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::UnhandledKey || event.key == nullptr) return;
  if (event.window.label() != kMainLabel) return;
  auto shortcut = shortcut_for(*event.key);
  if (!shortcut) return;
  event.take_key();
  switch (*shortcut) {
    case Shortcut::Quit:
      quit_program(shell);
      break;
    case Shortcut::CloseToTray:
      // A close request, which the window-event hook turns into a hide.
      (void)event.window.close();
      break;
    case Shortcut::Reload:
      reload_main_window(shell);
      break;
    case Shortcut::ZoomIn:
    case Shortcut::ZoomOut:
    case Shortcut::ZoomReset:
      change_zoom(shell, event.window, *shortcut);
      break;
  }
}

}  // namespace qv
