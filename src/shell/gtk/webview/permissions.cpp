#include "shell/gtk/webview/permissions.h"

#include <map>
#include <memory>
#include <string>

#include "shell/gtk/gtk_shell.h"
#include "shell/guarded.h"
#include "shell/page_address.h"

namespace qv::shell::gtk {
namespace {

struct Asker {
  GtkShell* shell;
  WebWindow* window;
  std::map<std::string, bool> answers;  // by "host|kind"
};

struct PermissionAsk {
  Asker* asker;
  WebKitPermissionRequest* request;
  std::string key;
};

void answer(WebKitPermissionRequest* request, bool allow) {
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PermissionAsk> ask(static_cast<PermissionAsk*>(data));
  bool allow = response == GTK_RESPONSE_ACCEPT;
  // Not remembered, the answer still goes, and the dialog with its ask.
  guarded("permissions: recordar la respuesta", [&] { ask->asker->answers[ask->key] = allow; });
  answer(ask->request, allow);
  g_object_unref(ask->request);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Answers by the rules or by an earlier answer, or asks the user in a dialog.
void ask_or_answer(WebKitPermissionRequest* request, gpointer data) {
  auto* asker = static_cast<Asker*>(data);
  WebWindow* w = asker->window;
  const char* what = nullptr;
  std::string key;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    bool audio = webkit_user_media_permission_is_for_audio_device(media);
    bool video = webkit_user_media_permission_is_for_video_device(media);
    if (webkit_user_media_permission_is_for_display_device(media)) {
      what = "compartir tu pantalla";
      key = "display";
    } else if (audio && video) {
      what = "usar la cámara y el micrófono";
      key = "camera+microphone";
    } else if (video) {
      what = "usar la cámara";
      key = "camera";
    } else {
      what = "usar el micrófono";
      key = "microphone";
    }
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    what = "conocer tu ubicación";
    key = "location";
  }
  // Only the web application's own pages may ask; everything else (other sites,
  // browser notifications, which the desktop replaces) is refused outright.
  auto page = parse_page_address(w->url());
  bool trusted =
      what != nullptr && asker->shell->config().access.is_application_page(w->label(), page);
  if (!trusted) {
    webkit_permission_request_deny(request);
    return;
  }
  key = page->host + "|" + key;
  if (auto known = asker->answers.find(key); known != asker->answers.end()) {
    answer(request, known->second);
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      w->gtk_window(),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "¿Permitir que %s pueda %s?", page->host.c_str(),
      what);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Bloquear", GTK_RESPONSE_REJECT, "Permitir",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), asker->shell->config().product_name.c_str());
  auto* ask = new PermissionAsk{asker, WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), key};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), ask);
  gtk_widget_show(dialog);
}

// A request whose handling failed before it was answered is refused.
gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  bool handled = guarded("permissions: permiso pedido", false, [&] {
    ask_or_answer(request, data);
    return true;
  });
  if (!handled) webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

void ask_before_granting_devices(GtkShell& shell, WebWindow& window) {
  // The answers last as long as the view. A dialog still open is modal to the window
  // and goes with it, answering nothing.
  g_signal_connect_data(
      window.web_view(), "permission-request", G_CALLBACK(on_permission),
      new Asker{&shell, &window, {}},
      [](gpointer data, GClosure*) { delete static_cast<Asker*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace qv::shell::gtk
