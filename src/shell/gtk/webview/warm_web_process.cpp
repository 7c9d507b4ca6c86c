/*
 * Holds one hidden view by a reference of its own; start does nothing until release has cleared
 * it.
 */
#include "shell/gtk/webview/warm_web_process.h"

#include <utility>

namespace qv::shell::gtk {

void WarmWebProcess::start(WebKitWebContext* context) {
  if (view_ != nullptr) return;
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context)));
  webkit_web_view_load_uri(view_, "about:blank");
}

void WarmWebProcess::release() {
  if (view_ == nullptr) return;
  // Destroying the widget leaves our reference, dropped next.
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(std::exchange(view_, nullptr));
}

}  // namespace qv::shell::gtk
