/*
 * Turns the collected steps into a running shell. Each facility is made into a local pointer,
 * which the shell takes over before it starts; the single instance stays here, because its lock
 * must outlast the event loop. A failure on the way returns its text instead of an exit code. The
 * handler, the hook and the hand-off function are moved out, so one Startup serves one run.
 */
#include "shell/startup.h"

#include "shell/link_encoding.h"

namespace qv::shell {

Result<int> Startup::run(ShellConfig config) {
  // Declared first and so destroyed last, after the shell and the facilities it made.
  std::unique_ptr<Platform> platform = make_platform_();
  // The facilities, until the shell takes them.
  std::unique_ptr<AutostartRegistrar> autostart;
  std::unique_ptr<Notifier> notifier;
  std::unique_ptr<LinkOpener> link_opener;
  std::unique_ptr<WindowStateStore> window_state;
  std::unique_ptr<SingleInstance> instance;
  HandoffFn on_handoff;

  for (auto& step : steps_) {
    if (auto* lock = std::get_if<HandoffFn>(&step)) {
      auto outcome = platform->single_instance(config, instance);
      // Only a failed Result is an error; HandedOver and Unreachable both end below with exit code
      // 0.
      if (!outcome) return fail(outcome.error());
      // A second launch ends here, before anything else exists.
      if (outcome.value() != SingleInstance::Outcome::Primary) return 0;
      on_handoff = std::move(*lock);
    } else if (auto* login = std::get_if<AutostartSettings>(&step)) {
      autostart = platform->autostart(config, *login);
    } else if (auto* notify = std::get_if<NotificationSettings>(&step)) {
      auto made = platform->notifier(config, *notify);
      if (!made) return fail(made.error());
      notifier = std::move(made.value());
    } else if (std::holds_alternative<LinkOpenerStep>(step)) {
      // Every link to the system passes here: the command, new windows, the menu.
      link_opener = std::make_unique<EncodingLinkOpener>(platform->link_opener());
    } else if (auto* state = std::get_if<WindowStateSettings>(&step)) {
      std::optional<std::filesystem::path> file;
      if (auto dir = platform->data_dir(config.identifier)) file = *dir / state->file_name;
      window_state = std::make_unique<WindowStateStore>(file);
      window_state->load();
    }
  }

  if (auto opened = platform->open_display(); !opened) return fail(opened.error());

  std::unique_ptr<PlatformShell> shell =
      platform->make_shell(std::move(config), std::move(handler_), std::move(hook_));
  // Must precede start and the set-up step: the shell's accessors dereference these pointers
  // without a check.
  shell->autostart_ = std::move(autostart);
  shell->notifier_ = std::move(notifier);
  shell->link_opener_ = std::move(link_opener);
  shell->window_state_ = std::move(window_state);
  if (auto started = shell->start(); !started) return fail(started.error());

  platform->attach(*shell);
  // A return in here leaves only the lambda, so detach still runs when set-up or listening fails.
  Result<int> code = [&]() -> Result<int> {
    if (setup_) {
      if (auto done = setup_(*shell); !done) return fail(done.error());
    }
    if (instance) {
      // The callbacks hold references to locals of run, so none may be delivered after it returns.
      auto listening = instance->listen([&platform, &shell, &on_handoff](Handoff handoff) {
        platform->hand_off(std::move(handoff), [&shell, &on_handoff](const Handoff& handed) {
          if (on_handoff) on_handoff(*shell, handed.args, handed.cwd);
        });
      });
      if (!listening) return fail(listening.error());
    }
    platform->ready();
    int exit_code = shell->run_loop();
    shell->exit_work();
    // Released after the exit work, so a launch during those last writes still finds the lock
    // held.
    if (instance) instance->release();
    return exit_code;
  }();
  // Let go before the shell, however the steps above ended.
  platform->detach();
  return code;
}

}  // namespace qv::shell
