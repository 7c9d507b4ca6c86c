// The engine's context menu under the link rules of a click: the web application's
// own links open in the window, other sites' in the user's browser (from pages that
// may send links there), and nothing opens a second window.
#pragma once

namespace qv::shell::gtk {

class GtkShell;
class WebWindow;

void follow_link_rules_in_menus(WebWindow& window, GtkShell& shell);

}  // namespace qv::shell::gtk
