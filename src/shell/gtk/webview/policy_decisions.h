// The view's one handler of the engine's "decide-policy": each feature's rule is a
// plain function in the feature's file, asked here in an order written down once.
#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

void decide_policies(WebKitWebView* view);

}  // namespace qv::shell::gtk
