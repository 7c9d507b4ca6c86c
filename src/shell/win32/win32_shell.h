// The Windows shell: the UI thread's message loop, the facilities and the tray.
// The page engine is not part of this build yet: windows cannot be created, so
// start-up ends at the main window, as any start-up failure does.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "notify_icon.h"
#include "shell/platform_shell.h"
#include "shell/worker_pool.h"

namespace qv::shell::win32 {

class Win32Shell final : public PlatformShell {
 public:
  Win32Shell(ShellConfig config, Facilities facilities);
  ~Win32Shell() override;

  // Creates the UI thread's message window; call on the thread that runs the loop.
  Result<void> start() override;
  int run_loop() override;
  void exit_work() override;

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

  NotifyIcon* tray() const { return tray_.get(); }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  ShellConfig config_;
  DWORD ui_thread_ = 0;
  HWND messages_ = nullptr;
  std::unique_ptr<NotifyIcon> tray_;
  WorkerPool workers_;
};

}  // namespace qv::shell::win32
