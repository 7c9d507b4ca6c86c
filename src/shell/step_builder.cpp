#include "shell/step_builder.h"

namespace qv::shell {

Result<int> StepBuilder::run(ShellConfig config) {
  std::unique_ptr<Platform> platform = make_platform();
  Facilities facilities;
  std::unique_ptr<SingleInstance> instance;
  HandoffFn on_handoff;

  for (auto& step : steps_) {
    if (auto* lock = std::get_if<LockStep>(&step)) {
      auto outcome = platform->single_instance(config, instance);
      if (!outcome) return fail(outcome.error());
      // A second launch ends here, before anything else exists.
      if (outcome.value() != SingleInstance::Outcome::Primary) return 0;
      on_handoff = std::move(lock->on_handoff);
    } else if (auto* autostart = std::get_if<AutostartStep>(&step)) {
      facilities.autostart = platform->autostart(config, autostart->settings);
    } else if (auto* notify = std::get_if<NotifyStep>(&step)) {
      auto notifier = platform->notifier(config, notify->settings);
      if (!notifier) return fail(notifier.error());
      facilities.notifier = std::move(notifier.value());
    } else if (std::holds_alternative<LinkStep>(step)) {
      facilities.link_opener = platform->link_opener();
    } else if (auto* state = std::get_if<WindowStateStep>(&step)) {
      std::optional<std::filesystem::path> file;
      if (auto dir = platform->data_dir(config.identifier)) file = *dir / state->settings.file_name;
      facilities.window_state = std::make_unique<WindowStateStore>(file);
      facilities.window_state->load();
    }
  }

  if (auto opened = platform->open_display(); !opened) return fail(opened.error());

  std::unique_ptr<PlatformShell> shell =
      platform->make_shell(std::move(config), std::move(facilities), handler_, hook_);
  if (auto started = shell->start(); !started) return fail(started.error());
  // Let go before the shell, on every way out.
  std::unique_ptr<ShellCompanion> companion = platform->attach(*shell);
  if (setup_) {
    if (auto done = setup_(*shell); !done) return fail(done.error());
  }
  if (instance) {
    auto listening = instance->listen([&platform, &shell, &on_handoff](Handoff handoff) {
      platform->hand_off(std::move(handoff), [&shell, &on_handoff](const Handoff& handed) {
        if (on_handoff) on_handoff(*shell, handed.args, handed.cwd);
      });
    });
    if (!listening) return fail(listening.error());
  }
  if (companion) companion->ready();
  int code = shell->run_loop();
  shell->exit_work();
  if (instance) instance->release();
  return code;
}

}  // namespace qv::shell
