// Where the main window goes when it is put away (closed, or started with
// "--minimized"): into the tray while a tray host shows the icon, else minimised to
// the taskbar, so that it never ends up where nobody can get it back.
#pragma once

#include "shell/shell.h"

namespace qv {

// A host shows the tray icon now. Not known yet counts as not.
bool tray_on_screen(shell::Shell& shell);

// A close of the main window: hidden to the tray, with the hint the first time it
// goes there, or minimised without a hint.
void put_away_main_window(shell::Shell& shell, shell::Window& main);

// A start with "--minimized". While the tray has not answered, the window stays
// hidden and the tray's first answer decides.
void start_put_away(shell::Shell& shell);

// The tray's report that a host came or went. Without one, a main window hidden in
// the tray comes back to the taskbar, minimised; with one, nothing moves.
void on_tray_host_change(shell::Shell& shell, bool shown);

}  // namespace qv
