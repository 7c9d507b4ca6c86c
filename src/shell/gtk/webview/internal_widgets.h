// The widgets a web view keeps inside itself. WebKitGTK's GTK 3 view holds one of
// its own, a text view that turns key bindings into editing commands. A container
// destroys only its ordinary children, and the view's dispose lets go of that one
// without destroying it: it stayed alive, with all it holds, after every view that
// was closed (some 20 KB a toast card in the UI process).
#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

// When the window is destroyed, every widget inside its view goes too, the view's
// internal ones included.
void destroy_view_widgets_with(GtkWindow* window, WebKitWebView* view);

}  // namespace qv::shell::gtk
