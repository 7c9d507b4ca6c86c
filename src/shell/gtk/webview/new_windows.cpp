#include "shell/gtk/webview/new_windows.h"

#include <optional>

#include "shell/gtk/gtk_shell.h"
#include "shell/guarded.h"
#include "shell/page_address.h"

namespace qv::shell::gtk {
namespace {

struct Asker {
  GtkShell* shell;
  WebWindow* window;
};

// The page of the frame behind a request, as its referrer names it; none when the
// request carries none.
std::optional<PageAddress> requesting_page(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer =
      headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (referrer == nullptr) return std::nullopt;
  return parse_page_address(referrer);
}

bool is_openable(const char* uri) {
  return uri != nullptr && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") ||
                            g_str_has_prefix(uri, "mailto:"));
}

GtkWidget* hand_to_browser(WebKitNavigationAction* action, gpointer data) {
  // Only pages that may open links at all get the browser: the window's page and
  // the frame that asks, which the engine names only in the request's referrer. A
  // frame that hides it (or a mail link, which has none) gets nothing: a refused
  // frame could hide behind it.
  auto* asker = static_cast<Asker*>(data);
  // A page opening windows on its own gets nothing: only the user's click counts.
  if (!webkit_navigation_action_is_user_gesture(action)) return nullptr;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (!is_openable(uri)) return nullptr;
  const AccessTable& access = asker->shell->config().access;
  const std::string& label = asker->window->label();
  if (!access.admits(kOpenLinksCommand, label, asker->window->page_address()) ||
      !access.admits(kOpenLinksCommand, label, requesting_page(request))) {
    return nullptr;
  }
  (void)asker->shell->link_opener().open(uri);
  return nullptr;
}

// Never a window of the program's own, whatever happens.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  return guarded("new_windows: ventana nueva", static_cast<GtkWidget*>(nullptr),
                 [&] { return hand_to_browser(action, data); });
}

}  // namespace

void hand_new_windows_to_browser(GtkShell& shell, WebWindow& window) {
  g_signal_connect_data(
      window.web_view(), "create", G_CALLBACK(on_create), new Asker{&shell, &window},
      [](gpointer data, GClosure*) { delete static_cast<Asker*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace qv::shell::gtk
