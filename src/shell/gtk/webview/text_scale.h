// The desktop's text size and the pages of fixed-size views. WebKitGTK zooms every
// page by the screen's font resolution over 96 dpi (the user's text scaling), which
// a window of a fixed size cannot follow: its page would no longer fit it.
#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

// The view's page keeps its CSS sizes whatever the desktop's text size, now and
// after any change of it.
void keep_designed_size(WebKitWebView* view);

}  // namespace qv::shell::gtk
