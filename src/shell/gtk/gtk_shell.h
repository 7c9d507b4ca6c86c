// The GTK + WebKitGTK shell: windows with web views, the local origin, the command
// bridge and the facilities.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/command_bridge.h"
#include "shell/page_address.h"
#include "shell/platform_shell.h"
#include "shell/shell.h"
#include "shell/worker_pool.h"
#include "warm_web_process.h"

namespace qv::shell::gtk {

// The script world of the shell's own relay and message handler.
inline constexpr const char* kShellWorldName = "qorva-shell";
// The command whose rules say which pages may hand links to the user's browser.
inline constexpr const char* kOpenLinksCommand = "qv_open_external";

class GtkShell;
class DialogsOnTop;

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(GtkShell& shell, const WindowOptions& options);
  ~GtkWebWindow() override;

  const std::string& label() const override { return label_; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> minimize() override;
  Result<void> focus() override;
  Result<void> close() override;
  Result<void> destroy() override;
  Result<void> request_attention() override;
  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override;
  Result<bool> is_decorated() override;
  Result<bool> is_fullscreen() override;
  Result<Rect> inner_size() override;
  Result<Rect> outer_position() override;
  Result<void> set_outer_position(std::int64_t x, std::int64_t y) override;
  Result<void> set_inner_size(std::int64_t width, std::int64_t height) override;
  Result<void> set_maximized(bool maximized) override;
  Result<void> set_decorated(bool decorated) override;
  Result<void> set_fullscreen(bool fullscreen) override;
  double scale_factor() override;
  std::string url() override;
  Result<void> evaluate_script(const std::string& script, ScriptDone done = {}) override;
  double zoom() override;
  Result<void> set_zoom(double level) override;

  // Runs body as an async function in the page (or in the named script world) and
  // hands back its value as JSON.
  // Starts loading the start page, right away or once the window is first mapped.
  void load(const std::string& url);

  void call_async_function(const std::string& body, ScriptDone done, const char* world = nullptr);

  // The top-level document's address, parsed once per address.
  const std::optional<PageAddress>& page_address();

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_map(GtkWidget*, gpointer self);
  static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_unmap(GtkWidget*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  static gboolean on_load_failed_tls(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                     gpointer self);
  static void on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                gpointer self);
  // The work of the handlers above that may throw, which they run guarded.
  static gboolean configured(gpointer self);
  static void load_finished(gpointer self);
  static void script_message(JSCValue*, WebKitScriptMessageReply*, gpointer self);

  // One event of the window, told in this order to the window-state store, to the
  // test observer as `observed` (when it has a name for it) and to the program's
  // hook. Returns whether the hook keeps the window open (CloseRequested).
  bool emit(WindowEventKind kind, const char* observed = nullptr);
  // What only the test observer hears of.
  void observe(const char* kind);

  GtkShell& shell_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  bool maximize_on_map_ = false;
  bool hidden_maximized_ = false;
  bool hidden_fullscreen_ = false;
  bool destroyed_ = false;
  int last_x_ = 0, last_y_ = 0, last_w_ = 0, last_h_ = 0;
  bool have_geometry_ = false;
  std::optional<std::pair<int, int>> hidden_at_;  // logical position when hidden
  std::string parsed_url_;
  std::string pending_url_;  // the start page, until the window is first mapped
  bool mapped_once_ = false;
  bool first_load_done_ = false;
  bool load_failed_ = false;  // the load about to finish failed
  std::vector<std::pair<std::string, ScriptDone>> early_scripts_;  // until the first load
  std::optional<PageAddress> parsed_address_;
};

class GtkShell final : public PlatformShell {
 public:
  GtkShell(ShellConfig config, Facilities facilities, CommandHandler handler,
           WindowEventFn event_hook);
  ~GtkShell() override;

  // Web context, local origin, security settings. Fails when the web engine cannot start.
  Result<void> start() override;

  Window* find_window(std::string_view label) override;
  std::vector<Window*> windows() override;
  Result<Window*> create_window(const WindowOptions& options) override;
  Result<TrayIcon*> create_tray(TrayOptions options) override;
  TrayIcon* find_tray(std::string_view id) override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> monitor_of(Window& window) override;
  std::optional<std::filesystem::path> app_data_dir() override;
  void run_on_ui(std::function<void()> fn) override;
  void spawn(std::function<void()> fn) override;
  bool on_ui_thread() const override;
  void exit(int code) override;

  // Runs the event loop until exit(), then lets go of the work in flight: what
  // waits for the UI thread is dropped unrun, and so are the worker pool's queued
  // tasks. Returns the exit code.
  int run_loop() override;
  void exit_work() override;

  // From the windows.
  void window_event(GtkWebWindow& window, WindowEvent& event);
  void window_destroyed(GtkWebWindow& window);
  // A window's first page has loaded: the start-up work that waited for it runs.
  void first_load_finished();
  // Takes the calls from the windows' pages.
  const CommandBridge& bridge() const { return bridge_; }

  // The foreground right handed over by a second launch, used by the next focus().
  void set_startup_id(std::string id) { startup_id_ = std::move(id); }
  // The user's own message locales, for what the program offers beside Spanish.
  void set_user_locales(std::vector<std::string> names) { user_locales_ = std::move(names); }
  std::string take_startup_id() { return std::exchange(startup_id_, {}); }

  WebKitWebContext* context() const { return context_; }
  // The web process started ahead of the first window, until a view takes it.
  WarmWebProcess& warm_web_process() { return warm_; }
  const ShellConfig& config() const { return config_; }
  // Test-hook observers (the control channel); empty in release builds.
  std::function<void(const std::string& label, const std::string& kind)> observe_event;
  std::function<void(const std::string& label, const std::string& url)> observe_load;
  std::function<void(const std::string& tray_id, bool shown)> observe_tray_host;

 private:
  ShellConfig config_;
  CommandBridge bridge_;  // after config_, whose access rules it reads
  WindowEventFn event_hook_;
  WebKitWebContext* context_ = nullptr;
  WarmWebProcess warm_;  // before any window, after the context
  std::unique_ptr<DialogsOnTop> dialogs_on_top_;
  std::map<std::string, std::unique_ptr<GtkWebWindow>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> trays_;
  WorkerPool workers_;
  // Tasks for the UI thread not run yet, each with its idle source; once the event
  // loop has ended, none are taken.
  struct UiTask;
  void close_ui_tasks();
  std::mutex ui_mutex_;
  std::set<UiTask*> ui_tasks_;  // guarded by ui_mutex_
  bool ui_closed_ = false;      // guarded by ui_mutex_
  GMainLoop* loop_ = nullptr;
  std::thread::id ui_thread_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> exiting_{false};
  std::string startup_id_;
  std::vector<std::string> user_locales_;
  bool spelling_pending_ = false;
};

}  // namespace qv::shell::gtk
