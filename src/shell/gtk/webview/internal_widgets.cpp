#include "shell/gtk/webview/internal_widgets.h"

namespace qv::shell::gtk {

void destroy_view_widgets_with(GtkWindow* window, WebKitWebView* view) {
  // The window's handlers run before it destroys its children: the view's dispose,
  // which forgets its internal widget, has not begun yet.
  g_signal_connect_object(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                            gtk_container_forall(
                                GTK_CONTAINER(data),
                                [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); },
                                nullptr);
                          }),
                          view, static_cast<GConnectFlags>(0));
}

}  // namespace qv::shell::gtk
