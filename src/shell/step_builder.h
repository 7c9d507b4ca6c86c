// What every backend's Builder collects before it runs: the facilities in the
// order they were added, the command handler, shared state and the two hooks.
// run() is the same start-up on every platform; a backend derives from it and
// supplies its Platform.
#pragma once

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "shell/platform.h"
#include "shell/shell.h"

namespace qv::shell {

class StepBuilder : public Builder {
 public:
  struct LockStep {
    HandoffFn on_handoff;
  };
  struct AutostartStep {
    AutostartSettings settings;
  };
  struct NotifyStep {
    NotificationSettings settings;
  };
  struct LinkStep {};
  struct WindowStateStep {
    WindowStateSettings settings;
  };
  using Step = std::variant<LockStep, AutostartStep, NotifyStep, LinkStep, WindowStateStep>;

  void add_single_instance(HandoffFn on_handoff) override {
    steps_.emplace_back(LockStep{std::move(on_handoff)});
  }
  void add_autostart(AutostartSettings settings) override {
    steps_.emplace_back(AutostartStep{std::move(settings)});
  }
  void add_notifications(NotificationSettings settings) override {
    steps_.emplace_back(NotifyStep{std::move(settings)});
  }
  void add_link_opener() override { steps_.emplace_back(LinkStep{}); }
  void add_window_state(WindowStateSettings settings) override {
    steps_.emplace_back(WindowStateStep{std::move(settings)});
  }
  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }
  void manage(std::shared_ptr<void> state) override { managed_.push_back(std::move(state)); }
  void set_setup(SetupFn setup) override { setup_ = std::move(setup); }
  void set_window_event_hook(WindowEventFn hook) override { hook_ = std::move(hook); }

  // The facilities in the order they were added (a second launch ends at the single
  // instance, with 0, before anything else exists), then the display, the shell's
  // start, the set-up step, hand-offs, the event loop, the exit work and the lock's
  // release.
  Result<int> run(ShellConfig config) final;

 protected:
  // Made at the start of run(), before any step.
  virtual std::unique_ptr<Platform> make_platform() = 0;

 private:
  std::vector<Step> steps_;
  CommandHandler handler_;
  std::vector<std::shared_ptr<void>> managed_;
  SetupFn setup_;
  WindowEventFn hook_;
};

}  // namespace qv::shell
