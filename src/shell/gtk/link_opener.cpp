#include "shell/gtk/link_opener.h"

#include <gtk/gtk.h>

namespace qv::shell::gtk {

Result<void> GioLinkOpener::open(const std::string& url) {
  // GIO takes a C string: a NUL would open a shorter link than the one asked for.
  if (url.find('\0') != std::string::npos) return fail("Enlace no permitido");
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context =
      display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                         : g_app_launch_context_new();
  language_.restore_in(context);
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  g_object_unref(context);
  if (!ok) {
    std::string text = error != nullptr ? error->message : "no se pudo abrir el enlace";
    if (error != nullptr) g_error_free(error);
    return fail(text);
  }
  return {};
}

}  // namespace qv::shell::gtk
