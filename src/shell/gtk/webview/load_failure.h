// A window whose options say where to go when a page fails to load in its main
// frame goes there instead of showing the engine's error page.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/window.h"

namespace qv::shell::gtk {

// Keeps on_failure with the view for the rules below, which decide nothing for a
// view without one.
void watch_load_failures(WebKitWebView* view, LoadFailureFn on_failure);

// A main-frame error answer the view cannot show is refused, and its window sent
// where on_failure says. Whether it decided the answer (policy_decisions.cpp asks,
// before the answer could be taken for a download).
bool refuse_error_answer(WebKitWebView* view, WebKitResponsePolicyDecision* response);

// A failed load, or one refused above, takes the view where on_failure says. Whether
// it did, which ends the signal and the engine's error page with it (the window's
// handlers of "load-failed" and "load-failed-with-tls-errors" ask, once they have
// noted the failure).
bool recover_from_failed_load(WebKitWebView* view, const char* failing_uri, const GError* error);
bool recover_from_tls_failure(WebKitWebView* view, const char* failing_uri);

}  // namespace qv::shell::gtk
