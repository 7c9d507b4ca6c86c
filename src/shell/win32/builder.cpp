// Starting the Windows shell: facilities in the order they were added, the set-up
// step, the message loop, and the exit work.
#include "balloon_notifier.h"
#include "executable_path.h"
#include "known_folder.h"
#include "shell/registry_autostart.h"
#include "shell/single_instance.h"
#include "shell/step_builder.h"
#include "shell_link_opener.h"
#include "wide.h"
#include "win32_registry.h"
#include "win32_shell.h"

namespace qv::shell {
namespace win32 {
namespace {

// An autostart registrar that owns the registry it works on.
class Win32Autostart final : public AutostartRegistrar {
 public:
  // A program path that cannot be converted to UTF-8 is passed on as an empty string.
  Win32Autostart(std::string app_name, std::vector<std::string> args)
      : registrar_(registry_, std::move(app_name),
                   narrow(executable_path()).value_or(std::string()), std::move(args)) {}
  Result<void> enable() override { return registrar_.enable(); }
  Result<void> disable() override { return registrar_.disable(); }
  Result<bool> is_enabled() override { return registrar_.is_enabled(); }

 private:
  // Must stay declared before registrar_, which keeps a reference to it: members are built in this
  // order and destroyed in reverse.
  Win32Registry registry_;
  RegistryAutostart registrar_;
};

class Win32Builder final : public StepBuilder {
 public:
  Result<int> run(ShellConfig config) override;
};

// The steps only fill local variables; the shell is built from them afterwards, so a failure or a
// second launch in the loop returns with no shell to undo.
Result<int> Win32Builder::run(ShellConfig config) {
  Facilities facilities;
  std::unique_ptr<SingleInstance> instance;
  HandoffFn on_handoff;
  // The notifier is created before the shell, so it captures this variable by reference and finds
  // no tray until the pointer is set below.
  Win32Shell* shell_ptr = nullptr;

  for (auto& step : steps_) {
    if (auto* lock = std::get_if<LockStep>(&step)) {
      // The identifier and arguments are read here and in the window-state step, before config is
      // moved into the shell.
      auto outcome = SingleInstance::acquire(config.identifier, config.args, instance);
      if (!outcome) return fail(outcome.error());
      // A second launch ends here, before anything else exists.
      if (outcome.value() != SingleInstance::Outcome::Primary) return 0;
      on_handoff = std::move(lock->on_handoff);
    } else if (auto* autostart = std::get_if<AutostartStep>(&step)) {
      facilities.autostart =
          std::make_unique<Win32Autostart>(autostart->settings.app_name, autostart->settings.args);
    } else if (std::holds_alternative<NotifyStep>(step)) {
      facilities.notifier = std::make_unique<BalloonNotifier>(
          [&shell_ptr]() { return shell_ptr ? shell_ptr->tray() : nullptr; });
    } else if (std::holds_alternative<LinkStep>(step)) {
      facilities.link_opener = std::make_unique<ShellLinkOpener>();
    } else if (auto* state = std::get_if<WindowStateStep>(&step)) {
      std::optional<std::filesystem::path> file;
      // Without a data folder the store is still created, with no file. It is loaded here so that
      // the records are there before the shell starts.
      if (auto dir = app_data_dir_for(config.identifier)) file = *dir / state->settings.file_name;
      facilities.window_state = std::make_unique<WindowStateStore>(file);
      facilities.window_state->load();
    }
  }

  Win32Shell shell(std::move(config), std::move(facilities));
  // From here on the notifier can reach the tray. The pointer is set before start() and the set-up
  // step, either of which may lead to a notification.
  shell_ptr = &shell;
  if (auto started = shell.start(); !started) return fail(started.error());
  if (setup_) {
    if (auto done = setup_(shell); !done) return fail(done.error());
  }
  if (instance) {
    // Listening begins after the set-up step, so a handoff finds what that step created. The
    // callback passes the work to the UI thread and refers to shell and on_handoff, which are
    // locals of this function and so must outlast the listening.
    auto listening = instance->listen([&shell, &on_handoff](Handoff handoff) {
      shell.run_on_ui([&shell, &on_handoff, handoff = std::move(handoff)]() {
        if (on_handoff) on_handoff(shell, handoff.args, handoff.cwd);
      });
    });
    if (!listening) return fail(listening.error());
  }
  int code = shell.run_loop();
  shell.exit_work();
  // Released after the exit work, so the instance is still held while that work runs.
  if (instance) instance->release();
  return code;
}

}  // namespace
}  // namespace win32

std::unique_ptr<Builder> make_builder() {
  return std::make_unique<win32::Win32Builder>();
}

}  // namespace qv::shell
