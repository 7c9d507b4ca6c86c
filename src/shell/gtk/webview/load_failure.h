// A window whose options say where to go when a page fails to load in its main
// frame goes there instead of showing the engine's error page.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/window.h"

namespace qv::shell::gtk {

// Connect before any other handler of the view's "decide-policy": an error answer
// the view cannot show is refused here, before it could be taken for a download.
void watch_load_failures(WebKitWebView* view, LoadFailureFn on_failure);

}  // namespace qv::shell::gtk
