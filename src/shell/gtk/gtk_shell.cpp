#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>

#include <cmath>
#include <cstdlib>

#include "shell/app_data_dir.h"
#include "shell/gtk/dialog_stacking.h"
#include "shell/gtk/icon_list.h"
#include "shell/gtk/tray/tray_icon.h"
#include "shell/gtk/ui_language.h"
#include "shell/gtk/webview/browser_profile.h"
#include "shell/gtk/webview/downloads.h"
#include "shell/gtk/webview/local_scheme.h"
#include "shell/gtk/webview/spell_checking.h"
#include "shell/guarded.h"

#include "config.h"

namespace qv::shell::gtk {
namespace {

// GDK reports logical units, so position and size are both multiplied: a 1920x1080 monitor at
// x=1920 with scale 2 becomes 3840x2160 at x=3840. Widening to 64 bits comes before the product so
// that it cannot overflow an int.
Rect physical(const GdkRectangle& r, int scale) {
  return Rect{static_cast<std::int64_t>(r.x) * scale, static_cast<std::int64_t>(r.y) * scale,
              static_cast<std::int64_t>(r.width) * scale,
              static_cast<std::int64_t>(r.height) * scale};
}

Monitor monitor_info(GdkMonitor* monitor) {
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  if (scale < 1) scale = 1;
  return Monitor{physical(geometry, scale), physical(work, scale), static_cast<double>(scale),
                 gdk_monitor_is_primary(monitor) != 0};
}

}  // namespace

GtkShell::GtkShell(ShellConfig config, CommandHandler handler, WindowEventFn event_hook)
    : config_(std::move(config)),
      bridge_(*this, config_.access, std::move(handler)),
      event_hook_(std::move(event_hook)),
      workers_(2),
      ui_thread_(std::this_thread::get_id()) {}

GtkShell::~GtkShell() {
  // Already done when the event loop ran; not when start-up failed before it.
  close_ui_tasks();
  workers_.stop();
  close_trays();
  close_windows();
  warm_.release();
  if (context_ != nullptr) g_object_unref(context_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

Result<void> GtkShell::start() {
  auto profile = open_browser_profile(config_.identifier);
  if (!profile) return fail(profile.error());
  WebKitWebsiteDataManager* data_manager = profile.value();
  context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  if (context_ == nullptr) {
    g_object_unref(data_manager);
    return fail("no se pudo iniciar el motor web");
  }
  // Before any web process starts, so that it is asked in Spanish from its first page.
  prefer_spanish(context_);
  // The engine starts a web process at a view's first load; started here, its own
  // start overlaps the rest of start-up (10 to 15 ms sooner to the first page). It
  // sets itself up only once the event loop runs: see the dictionaries below.
  warm_.start(context_);

#if QORVA_TEST_HOOKS
  // Test builds only: reach the servers through a loopback proxy and accept the
  // test certificate for the two server hosts, and for nothing else.
  if (const char* proxy = std::getenv("QORVA_TEST_PROXY"); proxy != nullptr && *proxy != '\0') {
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        data_manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
  }
  if (const char* cert_path = std::getenv("QORVA_TEST_CERT"); cert_path != nullptr) {
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_file(cert_path, &error);
    if (cert == nullptr) {
      std::string text = error->message;
      g_error_free(error);
      g_object_unref(data_manager);
      return fail("certificado de prueba no válido: " + text);
    }
    for (const char* host : {QORVA_PRIMARY_HOST, QORVA_SECONDARY_HOST}) {
      webkit_web_context_allow_tls_certificate_for_host(context_, cert, host);
    }
    g_object_unref(cert);
  }
#endif
  g_object_unref(data_manager);

  dialogs_on_top_ = std::make_unique<DialogsOnTop>();
  register_local_scheme(context_, config_.local_pages);
  // The dictionaries take about 40 ms to load, and the event loop, which the web
  // process waits for, would start that much later: they load once the first page
  // (the connection page, which has no text field) is up.
  spelling_pending_ = true;

  save_downloads_in_user_folder(context_);

  if (GList* icons = pixbuf_list(config_.default_icons)) {
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  return {};
}

Result<std::unique_ptr<Window>> GtkShell::make_window(const WindowOptions& options) {
  return std::unique_ptr<Window>(std::make_unique<WebWindow>(*this, options));
}

void GtkShell::open_page(Window& window, const WindowOptions& options) {
  static_cast<WebWindow&>(window).load(options.url);
}

Result<std::unique_ptr<TrayIcon>> GtkShell::make_tray(TrayOptions options) {
  auto tray = std::make_unique<SniTray>(*this, std::move(options));
  if (auto started = tray->start(); !started) return fail(started.error());
  return std::unique_ptr<TrayIcon>(std::move(tray));
}

std::vector<Monitor> GtkShell::monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) out.push_back(monitor_info(gdk_display_get_monitor(display, i)));
  return out;
}

std::optional<Monitor> GtkShell::monitor_of(Window& window) {
  auto& w = static_cast<WebWindow&>(window);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  GdkDisplay* display = gdk_display_get_default();
  if (gdk_window == nullptr || display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

std::optional<std::filesystem::path> GtkShell::app_data_dir() {
  return app_data_dir_for(config_.identifier);
}

// One function waiting for the UI thread. ui_tasks_ lists the pending ones, and the source id lets
// close_ui_tasks() withdraw them; whoever takes a task out of the set deletes it.
struct GtkShell::UiTask {
  GtkShell* shell;
  std::function<void()> fn;
  guint source = 0;
};

void GtkShell::run_on_ui(std::function<void()> fn) {
  auto task = std::make_unique<UiTask>(UiTask{this, std::move(fn)});
  {
    std::lock_guard lock(ui_mutex_);
    if (!ui_closed_) {
      UiTask* raw = task.release();
      raw->source = g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            std::unique_ptr<UiTask> task(static_cast<UiTask*>(data));
            {
              std::lock_guard lock(task->shell->ui_mutex_);
              task->shell->ui_tasks_.erase(task.get());
            }
            guarded("gtk_shell: tarea de la interfaz", task->fn);
            return G_SOURCE_REMOVE;
          },
          raw, nullptr);
      ui_tasks_.insert(raw);
      return;
    }
  }
  // The event loop has ended: dropped unrun, outside the lock, since what it holds
  // may ask for the UI thread again as it goes.
}

void GtkShell::close_ui_tasks() {
  std::set<UiTask*> pending;
  {
    std::lock_guard lock(ui_mutex_);
    ui_closed_ = true;
    // Taken out under the lock but destroyed outside it, because what a task holds may call
    // run_on_ui() as it goes; that call sees ui_closed_ and drops its work. A second call finds an
    // empty set.
    pending.swap(ui_tasks_);
  }
  for (UiTask* task : pending) {
    g_source_remove(task->source);
    delete task;
  }
}

void GtkShell::spawn(std::function<void()> fn) {
  workers_.post(std::move(fn));
}

bool GtkShell::on_ui_thread() const {
  return std::this_thread::get_id() == ui_thread_;
}

// Both fields are set before the loop is told to quit. Without a loop the process ends on the
// spot, with no destructors run; otherwise this returns and run_loop() hands back the code.
void GtkShell::exit(int code) {
  exit_code_ = code;
  exiting_ = true;
  if (loop_ == nullptr) std::_Exit(code);
  if (on_ui_thread()) {
    g_main_loop_quit(loop_);
  } else {
    // From another thread the quit is queued as an idle source, so it happens on the thread that
    // runs the loop.
    GMainLoop* loop = loop_;
    g_idle_add(
        [](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop);
  }
}

int GtkShell::run_loop() {
  auto request_exit = [](gpointer self) -> gboolean {
    guarded("gtk_shell: señal de fin", [self] { static_cast<GtkShell*>(self)->exit(0); });
    return G_SOURCE_CONTINUE;
  };
  // The end of the user's session takes the same way out as the quit item.
  g_unix_signal_add(SIGTERM, request_exit, this);
  g_unix_signal_add(SIGHUP, request_exit, this);
  g_unix_signal_add(SIGINT, request_exit, this);
  if (!exiting_) g_main_loop_run(loop_);
  // Nothing runs on the UI thread any more: work waiting for it is let go with a
  // failure, queued commands are dropped, and those under way end.
  close_ui_tasks();
  workers_.stop();
  return exit_code_;
}

void GtkShell::exit_work() {
  (void)store_window_state();
  // The engine writes out the profile (local storage, IndexedDB, cookies) as its
  // processes end: the process ends only after them, or after a few seconds at most.
  EngineExitWait engine;
  close_windows();
  warm_.release();
  if (context_ != nullptr) g_object_unref(std::exchange(context_, nullptr));
  if (!engine.wait(std::chrono::seconds(5))) {
    g_warning("el motor web no terminó a tiempo; parte del perfil puede no haberse guardado");
  }
}

void GtkShell::first_load_finished() {
  if (!std::exchange(spelling_pending_, false)) return;
  enable_spell_checking(context_, config_.spelling_languages, user_locales_);
}

void GtkShell::window_event(WebWindow&, WindowEvent& event) {
  if (event_hook_) event_hook_(*this, event);
}

void GtkShell::window_destroyed(WebWindow& window) {
  std::unique_ptr<Window> gone = forget_window(window);
  if (!gone) return;
  // The GTK widget is gone; free our side once the signal emission has finished.
  g_idle_add(
      [](gpointer data) -> gboolean {
        delete static_cast<Window*>(data);
        return G_SOURCE_REMOVE;
      },
      gone.release());
}

}  // namespace qv::shell::gtk
