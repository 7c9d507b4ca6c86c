// What every backend's shell shares: the facilities start-up added, and the three
// steps start-up runs it with (StepBuilder::run).
#pragma once

#include <memory>

#include "shell/shell.h"
#include "shell/window_state.h"

namespace qv::shell {

struct Facilities {
  std::unique_ptr<AutostartRegistrar> autostart;
  std::unique_ptr<Notifier> notifier;
  std::unique_ptr<LinkOpener> link_opener;
  std::unique_ptr<WindowStateStore> window_state;
};

class PlatformShell : public Shell {
 public:
  explicit PlatformShell(Facilities facilities) : facilities_(std::move(facilities)) {}

  // Fails when the platform cannot start (the web engine, the message window).
  virtual Result<void> start() = 0;
  // Runs the event loop until exit(); returns the exit code.
  virtual int run_loop() = 0;
  // After the loop: what must be written or waited for before the process ends.
  virtual void exit_work() = 0;

  // A facility start-up did not add must not be asked for.
  AutostartRegistrar& autostart() override { return *facilities_.autostart; }
  Notifier& notifier() override { return *facilities_.notifier; }
  LinkOpener& link_opener() override { return *facilities_.link_opener; }
  // Without the window-state facility there is nothing to write.
  Result<void> store_window_state() override {
    if (auto* store = window_state()) return store->store(windows());
    return {};
  }
  WindowStateStore* window_state() const { return facilities_.window_state.get(); }

 private:
  Facilities facilities_;
};

}  // namespace qv::shell
