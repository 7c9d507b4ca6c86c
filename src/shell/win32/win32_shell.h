// The Windows shell: the UI thread's message loop (a single-threaded COM
// apartment), the facilities, the tray and the web-view windows.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/command_bridge.h"
#include "shell/platform_shell.h"
#include "shell/win32/tray/tray_icon.h"
#include "shell/win32/webview/environment.h"
#include "shell/win32/webview/web_window.h"
#include "shell/worker_pool.h"

namespace qv::shell::win32 {

class Win32Shell final : public PlatformShell {
 public:
  explicit Win32Shell(ShellConfig config, CommandHandler handler = {},
                      WindowEventFn event_hook = {});
  ~Win32Shell() override;

  // Creates the UI thread's message window; call on the thread that runs the loop.
  Result<void> start() override;
  int run_loop() override;
  void exit_work() override;

  std::vector<Monitor> monitors() override;
  std::optional<Monitor> monitor_of(Window& window) override;
  std::optional<std::filesystem::path> app_data_dir() override;
  void run_on_ui(std::function<void()> fn) override;
  // Runs fn on the UI thread once wait has passed, from the message loop's timer.
  void run_on_ui_after(std::chrono::milliseconds wait, std::function<void()> fn);
  void spawn(std::function<void()> fn) override;
  bool on_ui_thread() const override;
  void exit(int code) override;

  // The shell's one tray, which the balloons come from; none before it exists.
  NotifyIcon* tray() const { return static_cast<NotifyIcon*>(first_tray()); }

  // From the windows.
  void window_event(WindowEvent& event);
  void window_destroyed(WebWindow& window);
  const CommandBridge& bridge() const { return bridge_; }
  const ShellConfig& config() const { return config_; }
  WebViewEnvironment& environment() { return *environment_; }
  // Test builds: the body of the test certificate (QORVA_TEST_CERT); "" for none.
  const std::string& test_certificate() const { return test_certificate_; }

 private:
  // Without the system's web view runtime no window can show a page: that failure
  // names what is missing.
  Result<std::unique_ptr<Window>> make_window(const WindowOptions& options) override;
  // The view attaches once the environment has started.
  void open_page(Window& window, const WindowOptions& options) override;
  Result<std::unique_ptr<TrayIcon>> make_tray(TrayOptions options) override;
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  ShellConfig config_;
  CommandBridge bridge_;  // after config_, whose access rules it reads
  WindowEventFn event_hook_;
  HRESULT com_ = E_FAIL;
  std::string test_certificate_;
  std::unique_ptr<WebViewEnvironment> environment_;
  DWORD ui_thread_ = 0;
  HWND messages_ = nullptr;
  std::map<UINT_PTR, std::function<void()>> timers_;  // by timer id
  UINT_PTR next_timer_ = 0;
  WorkerPool workers_;
};

}  // namespace qv::shell::win32
