// Camera, microphone, screen sharing and location, for the web application's own
// pages only: the user is asked ("Permitir" / "Bloquear") once per server and
// kind, and the answer holds until the program quits. Every other page, and every
// other kind of request, is refused.
#pragma once

namespace qv::shell::gtk {

class GtkShell;
class WebWindow;

void ask_before_granting_devices(GtkShell& shell, WebWindow& window);

}  // namespace qv::shell::gtk
