// Start-up: the steps the program adds, run in one order that is the same on every
// platform (Startup::run, in startup.cpp), and the Platform that makes what each step
// needs. Platform is implemented by gtk/startup.cpp and win32/startup.cpp, which also
// define make_builder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shell/platform_shell.h"
#include "shell/shell.h"
#include "shell/single_instance.h"

namespace qv::shell {

// What start-up asks of a backend; Startup::run calls these in its own order.
class Platform {
 public:
  virtual ~Platform() = default;

  // The facility steps, each when its turn comes.
  virtual Result<SingleInstance::Outcome> single_instance(
      const ShellConfig& config, std::unique_ptr<SingleInstance>& primary) = 0;
  virtual std::unique_ptr<AutostartRegistrar> autostart(const ShellConfig& config,
                                                        const AutostartSettings& settings) = 0;
  // Clicks reach settings.on_click with the shell once make_shell has made it.
  virtual Result<std::unique_ptr<Notifier>> notifier(const ShellConfig& config,
                                                     const NotificationSettings& settings) = 0;
  virtual std::unique_ptr<LinkOpener> link_opener() = 0;
  // The folder of the program's small state files, the window-state file's among
  // them; none when it cannot be determined.
  virtual std::optional<std::filesystem::path> data_dir(const std::string& identifier) = 0;

  // After the facilities, what the shell needs first (GTK opens the display).
  virtual Result<void> open_display() = 0;
  // The shell, not started yet; start-up hands it the facilities.
  virtual std::unique_ptr<PlatformShell> make_shell(ShellConfig config, CommandHandler handler,
                                                    WindowEventFn hook) = 0;
  // What a backend keeps beside the running shell (GTK's test control channel):
  // attached once the shell has started, told when start-up is complete, and let go
  // before the shell ends, whichever way start-up ends. Nothing by default.
  virtual void attach(PlatformShell&) {}
  virtual void ready() {}
  virtual void detach() {}
  // A second launch's hand-off as the single instance passes it on: deliver must run
  // on the UI thread, after whatever the platform takes from it (GTK's startup id).
  virtual void hand_off(Handoff handoff, std::function<void(const Handoff&)> deliver) = 0;
};

// The program's start-up: collects its steps, then runs them with the platform's.
class Startup final : public Builder {
 public:
  // make_platform runs at the start of run(), before any step.
  explicit Startup(std::function<std::unique_ptr<Platform>()> make_platform)
      : make_platform_(std::move(make_platform)) {}

  void add_single_instance(HandoffFn on_handoff) override {
    steps_.emplace_back(std::move(on_handoff));
  }
  void add_autostart(AutostartSettings settings) override {
    steps_.emplace_back(std::move(settings));
  }
  void add_notifications(NotificationSettings settings) override {
    steps_.emplace_back(std::move(settings));
  }
  void add_link_opener() override { steps_.emplace_back(LinkOpenerStep{}); }
  void add_window_state(WindowStateSettings settings) override {
    steps_.emplace_back(std::move(settings));
  }
  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }
  void manage(std::shared_ptr<void> state) override { managed_.push_back(std::move(state)); }
  void set_setup(SetupFn setup) override { setup_ = std::move(setup); }
  void set_window_event_hook(WindowEventFn hook) override { hook_ = std::move(hook); }

  // The facilities in the order they were added (a second launch ends at the single
  // instance, with 0, before anything else exists), then the display, the shell's
  // start, the set-up step, hand-offs, the event loop, the exit work and the lock's
  // release.
  Result<int> run(ShellConfig config) override;

 private:
  struct LinkOpenerStep {};
  // Each facility step is what its add_ call was given.
  using Step = std::variant<HandoffFn, AutostartSettings, NotificationSettings, LinkOpenerStep,
                            WindowStateSettings>;

  std::function<std::unique_ptr<Platform>()> make_platform_;
  std::vector<Step> steps_;
  CommandHandler handler_;
  std::vector<std::shared_ptr<void>> managed_;
  SetupFn setup_;
  WindowEventFn hook_;
};

}  // namespace qv::shell
