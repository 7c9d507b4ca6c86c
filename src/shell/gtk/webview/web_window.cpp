#include <gdk/gdkx.h>

#include <cmath>
#include <memory>
#include <string>

#include "shell/call_text.h"
#include "shell/gtk/dialog_stacking.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/icon_list.h"
#include "shell/gtk/webview/context_menu.h"
#include "shell/gtk/webview/drop_guard.h"
#include "shell/gtk/webview/internal_widgets.h"
#include "shell/gtk/webview/load_failure.h"
#include "shell/gtk/webview/new_windows.h"
#include "shell/gtk/webview/permissions.h"
#include "shell/gtk/webview/policy_decisions.h"
#include "shell/gtk/webview/print_dialog.h"
#include "shell/gtk/webview/text_scale.h"
#include "shell/gtk/webview/unhandled_keys.h"
#include "shell/guarded.h"
#include "shell/page_address.h"
#include "shell/relay_script.h"
#include "shell/scripts.h"

namespace qv::shell::gtk {
namespace {

// The command relay and its message handler live in this world only, so neither
// the page's own scripts nor any frame can reach the handler directly.
constexpr const char* kShellWorld = kShellWorldName;
constexpr const char* kHandler = "qv";

// The relay refuses what the bridge would not read, before it leaves the page.
std::string relay_text() {
  return with_call_limit(
      relay_script(scripts::text("shell/relay_common.js"), scripts::text("shell/relay.js")));
}

void add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::int64_t to_physical(int logical, double scale) {
  return static_cast<std::int64_t>(std::llround(logical * scale));
}
int to_logical(std::int64_t physical, double scale) {
  return static_cast<int>(std::llround(static_cast<double>(physical) / scale));
}

}  // namespace

WebWindow::WebWindow(GtkShell& shell, const WindowOptions& options)
    : shell_(shell), label_(options.label) {
  content_ = webkit_user_content_manager_new();
  add_script(content_, scripts::text("shell/page_api.js"), nullptr);
  if (!options.page_script.empty()) add_script(content_, options.page_script, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler,
                                                                         kShellWorld);
  add_script(content_, relay_text(), kShellWorld);
  g_signal_connect(content_, "script-message-with-reply-received::qv",
                   G_CALLBACK(on_script_message), this);

  WebWindow* related = options.related_to.empty()
                           ? nullptr
                           : static_cast<WebWindow*>(shell.find_window(options.related_to));
  // A view shares the process of the window it is related to; the first window takes
  // the one started ahead of it.
  WebKitWebView* share = related != nullptr ? related->view_ : shell.warm_web_process().view();
  if (share != nullptr) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", share,
                                         "user-content-manager", content_, nullptr));
    if (share == shell.warm_web_process().view()) shell.warm_web_process().release();
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context(),
                                         "user-content-manager", content_, nullptr));
  }
  // One handler of each of these signals, which asks the features' rules in turn.
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_tls), this);
  decide_policies(view_);
  watch_load_failures(view_, options.on_load_failure);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (options.lightweight) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (!options.text_scaled) keep_designed_size(view_);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // A group of its own: a modal dialog of another window leaves this one usable.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, window_);
  g_object_unref(group);
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_default_size(window_, options.width, options.height);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window_, options.resizable);
  // A fixed-size window takes its web view's request as its size.
  if (!options.resizable)
    gtk_widget_set_size_request(GTK_WIDGET(view_), options.width, options.height);
  gtk_window_set_decorated(window_, options.decorated);
  if (options.always_on_top) keep_above_others(window_);
  gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, options.skip_taskbar);
  gtk_window_set_focus_on_map(window_, options.focus_on_show);
  if (!options.shadow) gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  if (GList* icons = pixbuf_list(options.icons)) {
    gtk_window_set_icon_list(window_, icons);
    g_list_free_full(icons, g_object_unref);
  }
  if (options.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (options.position) {
    gtk_window_move(window_, static_cast<int>(std::lround(options.position->x)),
                    static_cast<int>(std::lround(options.position->y)));
  }

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  destroy_view_widgets_with(window_, view_);
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "map", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_event), this);
  g_signal_connect(window_, "unmap", G_CALLBACK(on_unmap), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  hand_new_windows_to_browser(shell, *this);
  ask_before_granting_devices(shell, *this);
  print_without_waiting(view_, window_);
  watch_unhandled_keys(shell, *this);
  follow_link_rules_in_menus(*this, shell);
  // Dropped files are for the web application's own pages, as the desktop's other powers are.
  guard_drops(content_, view_, kShellWorld, [this] {
    const auto& page = page_address();
    return page && !page->is_local() &&
           shell_.config().access.admits(kOpenLinksCommand, label_, page);
  });
}

void WebWindow::load(const std::string& url) {
  // A page that loads while its window is being mapped paints about half a second
  // late (measured with the toast cards: 525 ms against 50 ms), so a window shown
  // at creation loads once the window manager has mapped it.
  if (gtk_widget_get_visible(GTK_WIDGET(window_)) && !mapped_once_) {
    pending_url_ = url;
    return;
  }
  webkit_web_view_load_uri(view_, url.c_str());
}

WebWindow::~WebWindow() {
  if (!destroyed_ && window_ != nullptr) {
    destroyed_ = true;
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_ != nullptr) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

Result<void> WebWindow::show() {
  if (hidden_at_) {
    // Some window managers forget the position of a hidden window.
    gtk_window_move(window_, hidden_at_->first, hidden_at_->second);
    hidden_at_.reset();
    if (hidden_maximized_) (void)set_maximized(true);
    if (hidden_fullscreen_) gtk_window_fullscreen(window_);
  }
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Result<void> WebWindow::hide() {
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    hidden_at_ = std::make_pair(x, y);
    // X window managers drop these states from a withdrawn window; a hidden window
    // keeps them here, as it does on other desktops, and gets them back when shown.
    hidden_maximized_ = gtk_window_is_maximized(window_) != 0;
    hidden_fullscreen_ = fullscreen_;
  }
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Result<void> WebWindow::unminimize() {
  gtk_window_deiconify(window_);
  return {};
}

Result<void> WebWindow::minimize() {
  // Asked before the map, the window is mapped iconic: it never comes up in front.
  gtk_window_iconify(window_);
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return show();
  return {};
}

Result<void> WebWindow::focus() {
  if (std::string id = shell_.take_startup_id(); !id.empty()) {
    // The launch that handed over gave us its right to take the foreground.
    gtk_window_set_startup_id(window_, id.c_str());
  }
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    gtk_window_present_with_time(window_, gdk_x11_get_server_time(gdk_window));
  } else {
    gtk_window_present(window_);
  }
  return {};
}

Result<void> WebWindow::close() {
  gtk_window_close(window_);
  return {};
}

Result<void> WebWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  return {};
}

Result<void> WebWindow::request_attention() {
  if (!gtk_window_is_active(window_)) gtk_window_set_urgency_hint(window_, TRUE);
  return {};
}

Result<bool> WebWindow::is_visible() {
  return gtk_widget_get_visible(GTK_WIDGET(window_)) != 0;
}
Result<bool> WebWindow::is_focused() {
  return gtk_window_is_active(window_) != 0;
}
Result<bool> WebWindow::is_minimized() {
  return minimized_;
}
Result<bool> WebWindow::is_maximized() {
  if (hidden_at_) return hidden_maximized_;
  return gtk_window_is_maximized(window_) != 0;
}
Result<bool> WebWindow::is_decorated() {
  return gtk_window_get_decorated(window_) != 0;
}
Result<bool> WebWindow::is_fullscreen() {
  return hidden_at_ ? hidden_fullscreen_ : fullscreen_;
}

Result<Rect> WebWindow::inner_size() {
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  double scale = scale_factor();
  return Rect{0, 0, to_physical(w, scale), to_physical(h, scale)};
}

Result<Rect> WebWindow::outer_position() {
  int x = 0, y = 0;
  if (!gtk_widget_get_visible(GTK_WIDGET(window_)) && hidden_at_) {
    x = hidden_at_->first;
    y = hidden_at_->second;
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  double scale = scale_factor();
  return Rect{to_physical(x, scale), to_physical(y, scale), 0, 0};
}

Result<void> WebWindow::set_outer_position(std::int64_t x, std::int64_t y) {
  double scale = scale_factor();
  int lx = to_logical(x, scale), ly = to_logical(y, scale);
  gtk_window_move(window_, lx, ly);
  if (hidden_at_) hidden_at_ = std::make_pair(lx, ly);
  return {};
}

Result<void> WebWindow::set_inner_size(std::int64_t width, std::int64_t height) {
  double scale = scale_factor();
  int w = to_logical(width, scale), h = to_logical(height, scale);
  if (w <= 0 || h <= 0) return fail("tamaño de ventana no válido");
  if (gtk_widget_get_realized(GTK_WIDGET(window_))) {
    gtk_window_resize(window_, w, h);
  } else {
    gtk_window_set_default_size(window_, w, h);
  }
  return {};
}

Result<void> WebWindow::set_maximized(bool maximized) {
  // Some window managers drop the state asked for before the first map; ask again then.
  maximize_on_map_ = maximized && !gtk_widget_get_mapped(GTK_WIDGET(window_));
  if (maximized) {
    gtk_window_maximize(window_);
  } else {
    gtk_window_unmaximize(window_);
  }
  return {};
}

Result<void> WebWindow::set_decorated(bool decorated) {
  gtk_window_set_decorated(window_, decorated);
  return {};
}

Result<void> WebWindow::set_fullscreen(bool fullscreen) {
  if (fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  return {};
}

double WebWindow::scale_factor() {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return scale > 0 ? scale : 1.0;
}

std::string WebWindow::url() {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}

double WebWindow::zoom() {
  return webkit_web_view_get_zoom_level(view_);
}

Result<void> WebWindow::set_zoom(double level) {
  if (!std::isfinite(level) || level <= 0) return fail("nivel de zoom no válido");
  webkit_web_view_set_zoom_level(view_, level);
  return {};
}

namespace {

struct ScriptCall {
  ScriptDone done;
};

void finish_script(GObject* source, GAsyncResult* result, gpointer data, bool async_function) {
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value = async_function ? webkit_web_view_call_async_javascript_function_finish(
                                         WEBKIT_WEB_VIEW(source), result, &error)
                                   : webkit_web_view_evaluate_javascript_finish(
                                         WEBKIT_WEB_VIEW(source), result, &error);
  if (!call->done) {
    if (error != nullptr) g_error_free(error);
    if (value != nullptr) g_object_unref(value);
    return;
  }
  if (value == nullptr) {
    std::string text = error != nullptr ? error->message : "error de guion";
    if (error != nullptr) g_error_free(error);
    call->done(fail(text));
    return;
  }
  std::string json = "null";
  if (!jsc_value_is_undefined(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text != nullptr) {
      json = text;
      g_free(text);
    }
  }
  g_object_unref(value);
  call->done(json);
}

}  // namespace

Result<void> WebWindow::evaluate_script(const std::string& script, ScriptDone done) {
  // Before its first load the view holds a blank document, where a script would be
  // lost (a card's update that came in a burst with its creation, say).
  if (!first_load_done_) {
    early_scripts_.emplace_back(script, std::move(done));
    return {};
  }
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        guarded("web_window: fin de un guion", [&] { finish_script(source, result, data, false); });
      },
      new ScriptCall{std::move(done)});
  return {};
}

void WebWindow::call_async_function(const std::string& body, ScriptDone done, const char* world) {
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        guarded("web_window: fin de una función",
                [&] { finish_script(source, result, data, true); });
      },
      new ScriptCall{std::move(done)});
}

bool WebWindow::emit(WindowEventKind kind, const char* observed) {
  if (auto* store = shell_.window_state()) store->on_event(kind, *this);
  if (observed != nullptr) observe(observed);
  WindowEvent event{kind, *this};
  shell_.window_event(*this, event);
  return event.close_prevented;
}

void WebWindow::observe(const char* kind) {
  if (shell_.observe_event) shell_.observe_event(label_, kind);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // A close whose handling failed keeps the window: the window's program decides
  // what closing means, and it did not get to.
  return guarded("web_window: cierre pedido", TRUE, [self] {
    bool keep_open =
        static_cast<WebWindow*>(self)->emit(WindowEventKind::CloseRequested, "close-requested");
    return keep_open ? TRUE : FALSE;
  });
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  return guarded("web_window: geometría", FALSE, [self] { return configured(self); });
}

gboolean WebWindow::configured(gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // A hidden window is not moved by the user; what the window manager does to it
  // after it left the screen is not its geometry.
  if (w->hidden_at_) return FALSE;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w->window_, &x, &y);
  gtk_window_get_size(w->window_, &width, &height);
  bool moved = !w->have_geometry_ || x != w->last_x_ || y != w->last_y_;
  bool resized = !w->have_geometry_ || width != w->last_w_ || height != w->last_h_;
  w->have_geometry_ = true;
  w->last_x_ = x;
  w->last_y_ = y;
  w->last_w_ = width;
  w->last_h_ = height;
  if (resized) {
    w->emit(WindowEventKind::Resized, "resized");
  }
  if (moved) {
    w->emit(WindowEventKind::Moved, "moved");
  }
  return FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  bool was_minimized = w->minimized_;
  w->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  w->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (w->minimized_ != was_minimized) {
    guarded("web_window: estado", [w] { w->observe(w->minimized_ ? "minimized" : "unminimized"); });
  }
  return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  gtk_window_set_urgency_hint(w->window_, FALSE);
  guarded("web_window: foco", [w] { w->emit(WindowEventKind::FocusChanged, "focus-in"); });
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  guarded("web_window: foco", [self] {
    static_cast<WebWindow*>(self)->emit(WindowEventKind::FocusChanged, "focus-out");
  });
  return FALSE;
}

gboolean WebWindow::on_map_event(GtkWidget*, GdkEvent*, gpointer self) {
  // Now managed by the window manager, which takes the request as for any window.
  auto* w = static_cast<WebWindow*>(self);
  if (w->maximize_on_map_) {
    w->maximize_on_map_ = false;
    gtk_window_maximize(w->window_);
  }
  w->mapped_once_ = true;
  if (!w->pending_url_.empty()) {
    webkit_web_view_load_uri(w->view_, w->pending_url_.c_str());
    w->pending_url_.clear();
  }
  return FALSE;
}

void WebWindow::on_map(GtkWidget*, gpointer self) {
  guarded("web_window: map", [self] { static_cast<WebWindow*>(self)->observe("mapped"); });
}

void WebWindow::on_unmap(GtkWidget*, gpointer self) {
  guarded("web_window: unmap", [self] { static_cast<WebWindow*>(self)->observe("unmapped"); });
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // The web process keeps a page's user content, its scripts included, while a
  // message handler is registered there (the two hold each other): unregistered
  // while the page is still open, or each closed card's content stays behind.
  webkit_user_content_manager_unregister_script_message_handler_in_world(w->content_, kHandler,
                                                                         kShellWorld);
  if (w->destroyed_) return;
  w->destroyed_ = true;
  guarded("web_window: destroy", [w] { w->emit(WindowEventKind::Destroyed); });
  // Whatever the hook did: the widget is gone, and so must be the window.
  w->shell_.window_destroyed(*w);
}

// The failure is noted before the window may go elsewhere instead: that ends the
// signal, and the finish that still follows must not read as a page loaded.
gboolean WebWindow::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri,
                                   GError* error, gpointer self) {
  static_cast<WebWindow*>(self)->load_failed_ = true;
  return recover_from_failed_load(view, failing_uri, error);
}

gboolean WebWindow::on_load_failed_tls(WebKitWebView* view, gchar* failing_uri, GTlsCertificate*,
                                       GTlsCertificateFlags, gpointer self) {
  static_cast<WebWindow*>(self)->load_failed_ = true;
  return recover_from_tls_failure(view, failing_uri);
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event != WEBKIT_LOAD_FINISHED) return;
  guarded("web_window: carga terminada", [self] { load_finished(self); });
}

void WebWindow::load_finished(gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (!w->first_load_done_) {
    w->first_load_done_ = true;
    w->shell_.first_load_finished();
    auto early = std::move(w->early_scripts_);
    for (auto& [script, done] : early) (void)w->evaluate_script(script, std::move(done));
  }
  // The engine finishes a failed load right after reporting it: no page loaded.
  if (std::exchange(w->load_failed_, false)) return;
  if (w->shell_.observe_load) w->shell_.observe_load(w->label_, w->url());
  w->emit(WindowEventKind::PageLoaded);
}

const std::optional<PageAddress>& WebWindow::page_address() {
  std::string current = url();
  if (current != parsed_url_ || current.empty()) {
    parsed_address_ = parse_page_address(current);
    parsed_url_ = std::move(current);
  }
  return parsed_address_;
}

namespace {

// WebKit's reply to one message and the script context it came from, let go with
// the bridge's last copy of the sender, which it drops on the UI thread. One let go
// unsent (its call failed before the bridge took it) answers with an error, which
// the relay hands to the caller; the engine's own answer would be no reply at all.
class ScriptReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;
  ~ScriptReply() {
    if (!sent_) webkit_script_message_reply_return_error_message(reply_, kUnsent);
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void send(const std::string& text) const {
    sent_ = true;
    JSCValue* v = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
  }

 private:
  static constexpr const char* kUnsent = "la orden terminó sin respuesta";
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  mutable bool sent_ = false;
};

}  // namespace

void WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self) {
  // A call that fails here still gets its one reply: the bridge's own, or the
  // error of a reply let go unsent.
  guarded("web_window: mensaje de la página", [&] { script_message(value, reply, self); });
}

void WebWindow::script_message(JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  std::string message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = text != nullptr ? text : "";
    g_free(text);
  }
  auto page = std::make_shared<const ScriptReply>(reply, jsc_value_get_context(value));
  w->shell_.bridge().receive(message, Caller{w->label_, w->url(), w->page_address()},
                             [page](const std::string& text) { page->send(text); });
}

}  // namespace qv::shell::gtk
