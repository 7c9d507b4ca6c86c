// A Shell for unit tests: fake windows by label, recording facilities, a
// temporary data folder. Everything runs at once on the calling thread (UI work
// not at all once the event loop is said to have ended).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "support/fake_window.h"
#include "support/files.h"

namespace qv::test {

struct FakeAutostart : shell::AutostartRegistrar {
  bool enabled = false;
  std::optional<std::string> fail_change;  // enable/disable fail with this text
  std::optional<std::string> fail_ask;
  std::vector<std::string> calls;

  Result<void> enable() override;
  Result<void> disable() override;
  Result<bool> is_enabled() override;
};

struct FakeNotifier : shell::Notifier {
  struct Shown {
    std::string title;
    std::string body;
  };
  std::vector<Shown> shown;
  std::optional<std::string> refuse;
  Result<void> notify(const std::string& title, const std::string& body) override;
};

struct FakeLinkOpener : shell::LinkOpener {
  std::vector<std::string> opened;
  std::optional<std::string> refuse;
  Result<void> open(const std::string& url) override;
};

struct FakeTray : shell::TrayIcon {
  shell::TrayOptions options;
  // "images WxH WxH...", "tooltip TEXT", "checked ID true|false"
  std::vector<std::string> calls;
  std::optional<std::string> fail_image, fail_tooltip, fail_checked;
  std::optional<bool> shown_by_host = true;

  const std::string& id() const override { return options.id; }
  Result<void> set_images(const std::vector<shell::Image>& images) override;
  Result<void> set_tooltip(const std::string& tooltip) override;
  Result<void> set_checked(std::string_view item_id, bool checked) override;
  std::optional<bool> is_shown_by_host() const override { return shown_by_host; }
  // The platform's report: sets the answer and tells the program, as a tray does.
  void host_change(shell::Shell& shell, bool shown);
};

class FakeShell : public shell::Shell {
 public:
  // data_dir: none models a data folder that cannot be determined.
  explicit FakeShell(std::optional<std::filesystem::path> data_dir = std::nullopt);

  FakeWindow& add_window(const std::string& label);
  FakeWindow* fake(const std::string& label);

  shell::Window* find_window(std::string_view label) override;
  std::vector<shell::Window*> windows() override;
  Result<shell::Window*> create_window(const shell::WindowOptions& options) override;
  Result<shell::TrayIcon*> create_tray(shell::TrayOptions options) override;
  shell::TrayIcon* find_tray(std::string_view id) override;
  FakeTray* fake_tray() { return tray_.get(); }
  std::vector<shell::Monitor> monitors() override { return monitor_list; }
  std::optional<shell::Monitor> monitor_of(shell::Window&) override;
  shell::AutostartRegistrar& autostart() override { return registrar; }
  shell::Notifier& notifier() override { return notifications; }
  shell::LinkOpener& link_opener() override { return links; }
  Result<void> store_window_state() override;
  std::optional<std::filesystem::path> app_data_dir() override { return data_dir_; }
  // UI work runs at once, as on the UI thread, or, once the event loop has ended, is
  // dropped unrun.
  void run_on_ui(std::function<void()> fn) override {
    if (ui_loop_ended) return;
    bool was_worker = std::exchange(from_worker, false);
    fn();
    from_worker = was_worker;
  }
  void spawn(std::function<void()> fn) override { fn(); }
  bool on_ui_thread() const override { return !from_worker; }
  void exit(int code) override { exit_code = code; }

  FakeAutostart registrar;
  FakeNotifier notifications;
  FakeLinkOpener links;
  std::vector<shell::Monitor> monitor_list;
  std::vector<shell::WindowOptions> created;  // options of every create_window
  std::optional<std::string> fail_create;
  std::optional<std::string> fail_tray;
  // What a tray made here answers first about its host (none: not known yet).
  std::optional<bool> tray_shown_by_host = true;
  int geometry_stores = 0;
  std::optional<int> exit_code;
  // Calls come as from a worker thread: on_ui_thread() is false.
  bool from_worker = false;
  bool ui_loop_ended = false;
  // Everything that happened, in order, across facilities and windows.
  std::vector<std::string> log;

 private:
  std::optional<std::filesystem::path> data_dir_;
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows_;
  std::unique_ptr<FakeTray> tray_;
};

// Calls a command through a handler and captures its reply.
struct CallOutcome {
  bool taken = false;
  std::optional<Result<nlohmann::ordered_json>> reply;
  std::string text() const;  // reply as JSON text, or "error: <text>"
};
CallOutcome call(const shell::CommandHandler& handler, shell::Shell& shell, const std::string& name,
                 nlohmann::json args = nlohmann::json::object(), const std::string& label = "main");

}  // namespace qv::test
