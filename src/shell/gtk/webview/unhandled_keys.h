// Key presses the page left alone. WebKit gives every key to the page first and,
// when the page did not use it (no default action, no preventDefault), hands the
// same event back to GTK, where it runs on past the view to the window's
// handlers; only there do the program's shortcuts see it.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "shell/keystroke.h"

namespace qv::shell::gtk {

class GtkShell;
class WebWindow;

// Sends the window's unused key presses to the window-event hook (UnhandledKey).
void watch_unhandled_keys(GtkShell& shell, WebWindow& window);

// None for keys that type nothing and have no name here (modifiers, arrows...).
std::optional<Keystroke> keystroke_of(const GdkEventKey& event);

}  // namespace qv::shell::gtk
