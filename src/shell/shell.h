// The web-view shell as the program sees it: windows by label, facilities,
// threads, exit. Built with a Builder, then run. Shell is implemented by
// gtk/gtk_shell.cpp and win32/win32_shell.cpp on PlatformShell (platform_shell.h);
// make_builder by gtk/startup.cpp and win32/startup.cpp, on Startup (startup.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access.h"
#include "shell/facilities.h"
#include "shell/geometry.h"
#include "shell/image.h"
#include "shell/result.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace qv::shell {

class Shell;

// Reply to a command call exactly once, from any thread. Success carries the JSON
// value (null for none), members in the order written; failure reaches the page as
// a plain string.
using Reply = std::function<void(Result<nlohmann::ordered_json>)>;

struct Call {
  std::string name;
  nlohmann::json args;  // an object (empty when the page passed none)
  std::string window_label;
  Reply reply;
};

// Takes an admitted call (returns true and replies once) or declines it (returns
// false and leaves call.reply untouched).
using CommandHandler = std::function<bool(Shell&, Call&)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // UI thread only. The pointer is valid until the window is destroyed.
  virtual Window* find_window(std::string_view label) = 0;
  virtual std::vector<Window*> windows() = 0;
  virtual Result<Window*> create_window(const WindowOptions& options) = 0;

  // UI thread only. The tray lives until the shell ends.
  virtual Result<TrayIcon*> create_tray(TrayOptions options) = 0;
  virtual TrayIcon* find_tray(std::string_view id) = 0;

  virtual std::vector<Monitor> monitors() = 0;
  // The monitor that holds most of the window, or none.
  virtual std::optional<Monitor> monitor_of(Window& window) = 0;

  virtual AutostartRegistrar& autostart() = 0;
  virtual Notifier& notifier() = 0;
  virtual LinkOpener& link_opener() = 0;
  // Refreshes the record of every open window and writes the window-state file.
  virtual Result<void> store_window_state() = 0;
  // Folder of the program's small state files; none when it cannot be determined.
  virtual std::optional<std::filesystem::path> app_data_dir() = 0;

  // Thread-safe: runs fn on the UI thread / on the worker pool.
  virtual void run_on_ui(std::function<void()> fn) = 0;
  virtual void spawn(std::function<void()> fn) = 0;
  virtual bool on_ui_thread() const = 0;

  // Leaves the event loop; the facilities' exit work runs, then the process ends.
  virtual void exit(int code) = 0;
};

// What a page on the local origin gets for a path.
struct ServedPage {
  std::string bytes;
  std::string content_type;
};
using LocalPages = std::function<std::optional<ServedPage>(std::string_view path)>;

struct ShellConfig {
  std::string identifier;  // keys the profile, the lock and the data folder
  std::string product_name;
  std::vector<std::string> args;  // the command line, program path first
  AccessTable access;
  LocalPages local_pages;
  std::vector<Image> default_icons;  // one picture at several sizes
  // Spell checking in text fields: these languages, and the user's own, where a
  // dictionary is installed.
  std::vector<std::string> spelling_languages;
};

struct AutostartSettings {
  std::string app_name;
  std::vector<std::string> args;
};

struct NotificationSettings {
  // A click on one of the program's notifications; UI thread. Empty: clicks do nothing.
  std::function<void(Shell&)> on_click;
};

struct WindowStateSettings {
  std::string file_name;
};

using HandoffFn =
    std::function<void(Shell&, const std::vector<std::string>& args, const std::string& cwd)>;
using SetupFn = std::function<Result<void>(Shell&)>;
using WindowEventFn = std::function<void(Shell&, WindowEvent&)>;

// What the program hands start-up: facilities, initialised in the order they are
// added, the command handler, shared state and the hooks. Startup (startup.h) runs
// them; an interface, so that the program's start-up can be checked on a recording one.
class Builder {
 public:
  virtual ~Builder() = default;
  virtual void add_single_instance(HandoffFn on_handoff) = 0;
  virtual void add_autostart(AutostartSettings settings) = 0;
  virtual void add_notifications(NotificationSettings settings) = 0;
  virtual void add_link_opener() = 0;
  virtual void add_window_state(WindowStateSettings settings) = 0;

  virtual void set_command_handler(CommandHandler handler) = 0;
  // Shared state kept alive for the life of the shell.
  virtual void manage(std::shared_ptr<void> state) = 0;
  virtual void set_setup(SetupFn setup) = 0;
  virtual void set_window_event_hook(WindowEventFn hook) = 0;

  // Starts the shell: facilities, set-up step, event loop. Returns the exit code,
  // or the start-up failure.
  virtual Result<int> run(ShellConfig config) = 0;
};

// The platform's start-up (GTK on Linux, Win32 on Windows).
std::unique_ptr<Builder> make_builder();

}  // namespace qv::shell
