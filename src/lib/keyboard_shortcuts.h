// The main window's keyboard shortcuts. They see only the keys the page left
// alone, so a web application's own shortcut wins over ours.
#pragma once

#include <optional>

#include "shell/keystroke.h"
#include "shell/shell.h"

namespace qv {

enum class Shortcut {
  Quit,         // Ctrl+Q: as the tray's quit item
  CloseToTray,  // Ctrl+W: as the title bar's close button
  Reload,       // Ctrl+R, F5: as the tray's "Recargar"
  ZoomIn,       // Ctrl+plus (or Ctrl+=, the same key without Shift)
  ZoomOut,      // Ctrl+minus
  ZoomReset,    // Ctrl+0
};

std::optional<Shortcut> shortcut_for(const shell::Keystroke& key);

// The window-event hook's part for keys: an unused key press of the main window
// that is one of the shortcuts is taken and acted on.
void on_key_event(shell::Shell& shell, shell::WindowEvent& event);

}  // namespace qv
