// Pages that ask for a new window. A messenger keeps one window: web and mail
// links go to the user's browser, from pages that may open links, and nothing
// else opens at all.
#pragma once

namespace qv::shell::gtk {

class GtkShell;
class WebWindow;

void hand_new_windows_to_browser(GtkShell& shell, WebWindow& window);

}  // namespace qv::shell::gtk
