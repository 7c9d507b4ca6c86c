// What every backend's shell shares: the facilities start-up hands it, the windows
// and trays by label with the checks on their labels, and the three steps start-up
// runs it with (Startup::run). Implemented by gtk/gtk_shell.cpp and
// win32/win32_shell.cpp; the shared part is platform_shell.cpp.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "shell/window_state.h"

namespace qv::shell {

class PlatformShell : public Shell {
 public:
  // Fails when the platform cannot start (the web engine, the message window).
  virtual Result<void> start() = 0;
  // Runs the event loop until exit(); returns the exit code.
  virtual int run_loop() = 0;
  // After the loop: what must be written or waited for before the process ends.
  virtual void exit_work() = 0;

  // A label is not empty and names one window at a time; a tray's id names one tray.
  Window* find_window(std::string_view label) final;
  std::vector<Window*> windows() final;
  Result<Window*> create_window(const WindowOptions& options) final;
  Result<TrayIcon*> create_tray(TrayOptions options) final;
  TrayIcon* find_tray(std::string_view id) final;

  // A facility start-up did not add must not be asked for.
  AutostartRegistrar& autostart() final { return *autostart_; }
  Notifier& notifier() final { return *notifier_; }
  LinkOpener& link_opener() final { return *link_opener_; }
  // Without the window-state facility there is nothing to write.
  Result<void> store_window_state() final;
  WindowStateStore* window_state() const { return window_state_.get(); }

 protected:
  // one_tray: the platform's shell holds a single tray, whatever its id (Windows).
  explicit PlatformShell(bool one_tray = false) : one_tray_(one_tray) {}

  // The backend's window for options whose label has passed the checks; it joins
  // the others, is placed and shown as asked, then open_page starts its page.
  virtual Result<std::unique_ptr<Window>> make_window(const WindowOptions& options) = 0;
  virtual void open_page(Window& window, const WindowOptions& options) = 0;
  // The backend's tray for options whose id has passed the checks.
  virtual Result<std::unique_ptr<TrayIcon>> make_tray(TrayOptions options) = 0;

  // A window whose native side is gone leaves the others and the window-state
  // records; the caller frees it once that is safe. None when it is not the window
  // held under its label.
  std::unique_ptr<Window> forget_window(Window& window);
  // The backend decides when its windows and trays go, before what they use of it.
  void close_windows() { windows_.clear(); }
  void close_trays() { trays_.clear(); }
  // The first tray; for a shell that holds one, that one. None before it exists.
  TrayIcon* first_tray() const { return trays_.empty() ? nullptr : trays_.begin()->second.get(); }

 private:
  // Start-up makes the facilities before the shell, and hands them over once it exists.
  friend class Startup;
  std::unique_ptr<AutostartRegistrar> autostart_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<LinkOpener> link_opener_;
  std::unique_ptr<WindowStateStore> window_state_;

  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> trays_;
  bool one_tray_;
};

}  // namespace qv::shell
