// The GTK + WebKitGTK shell: windows with web views, the local origin, the command
// bridge and the facilities.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/command_bridge.h"
#include "shell/gtk/webview/warm_web_process.h"
#include "shell/gtk/webview/web_window.h"
#include "shell/page_address.h"
#include "shell/platform_shell.h"
#include "shell/shell.h"
#include "shell/worker_pool.h"

namespace qv::shell::gtk {

class DialogsOnTop;

class GtkShell final : public PlatformShell {
 public:
  GtkShell(ShellConfig config, CommandHandler handler, WindowEventFn event_hook);
  ~GtkShell() override;

  // Web context, local origin, security settings. Fails when the web engine cannot start.
  Result<void> start() override;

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
  void window_event(WebWindow& window, WindowEvent& event);
  void window_destroyed(WebWindow& window);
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
  Result<std::unique_ptr<Window>> make_window(const WindowOptions& options) override;
  // The page starts loading at once.
  void open_page(Window& window, const WindowOptions& options) override;
  Result<std::unique_ptr<TrayIcon>> make_tray(TrayOptions options) override;

  ShellConfig config_;
  CommandBridge bridge_;  // after config_, whose access rules it reads
  WindowEventFn event_hook_;
  WebKitWebContext* context_ = nullptr;
  WarmWebProcess warm_;  // before any window, after the context
  std::unique_ptr<DialogsOnTop> dialogs_on_top_;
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
