#include "shell/gtk/webview/text_scale.h"

#include <cmath>

namespace qv::shell::gtk {
namespace {

constexpr double kBaseDpi = 96;

// No resolution set (or a nonsense one): nothing to undo.
double designed_size_zoom(double dpi) {
  if (!std::isfinite(dpi) || dpi <= 0) return 1;
  return kBaseDpi / dpi;
}

void apply(WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(view));
  webkit_web_view_set_zoom_level(view, designed_size_zoom(gdk_screen_get_resolution(screen)));
}

}  // namespace

void keep_designed_size(WebKitWebView* view) {
  apply(view);
  // The text size changes with the desktop's settings while the view is shown.
  g_signal_connect_object(
      gtk_widget_get_screen(GTK_WIDGET(view)), "notify::resolution",
      G_CALLBACK(+[](GdkScreen*, GParamSpec*, gpointer data) { apply(WEBKIT_WEB_VIEW(data)); }),
      view, static_cast<GConnectFlags>(0));
}

}  // namespace qv::shell::gtk
