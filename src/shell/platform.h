// What start-up asks of a backend. StepBuilder::run calls these in its own order,
// the same on every platform; only what each one makes differs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/platform_shell.h"
#include "shell/shell.h"
#include "shell/single_instance.h"

namespace qv::shell {

// What a backend keeps beside the running shell (GTK's test control channel): told
// when start-up is complete, let go before the shell ends.
class ShellCompanion {
 public:
  virtual ~ShellCompanion() = default;
  virtual void ready() = 0;
};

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
  // The shell, not started yet. handler and hook stay the builder's unless the
  // shell serves pages and takes them.
  virtual std::unique_ptr<PlatformShell> make_shell(ShellConfig config, Facilities facilities,
                                                    CommandHandler& handler,
                                                    WindowEventFn& hook) = 0;
  // Once the shell has started; none by default.
  virtual std::unique_ptr<ShellCompanion> attach(PlatformShell&) { return nullptr; }
  // A second launch's hand-off as the single instance passes it on: deliver must run
  // on the UI thread, after whatever the platform takes from it (GTK's startup id).
  virtual void hand_off(Handoff handoff, std::function<void(const Handoff&)> deliver) = 0;
};

}  // namespace qv::shell
