// Dropping a file or a link on a page never navigates its window: the page's own
// drop handlers still get their events, and what none of them takes is let go
// instead of replacing the page. The engine gives pages no dropped files, so files
// dropped from another program reach the web application's pages from here.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace qv::shell::gtk {

// The page-side guard goes into every frame of the view's pages (in the shell's own
// script world, `world`). Files dropped from another program go to the top document
// while `takes_files()` says its page may have them.
void guard_drops(WebKitUserContentManager* content, WebKitWebView* view, const char* world,
                 std::function<bool()> takes_files);

// The view refuses the file pages a drop the guard missed would load. Whether it
// decided the navigation (policy_decisions.cpp asks).
bool refuse_file_page(WebKitNavigationPolicyDecision* navigation);

}  // namespace qv::shell::gtk
