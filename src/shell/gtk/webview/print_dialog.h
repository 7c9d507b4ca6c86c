// Printing a page without holding up its web process. The engine's own print
// dialog runs while the page's print() waits for it, and with the page the whole
// web process it shares with other views (the toast cards): none of them could
// react until the dialog closed. This dialog lets print() return at once and
// prints the page once the user has chosen.
#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

// Prints of the view's page go through a dialog over `parent` that waits for the
// user without the page waiting too.
void print_without_waiting(WebKitWebView* view, GtkWindow* parent);

}  // namespace qv::shell::gtk
