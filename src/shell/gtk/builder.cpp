// Starting the shell: facilities in the order they were added, the set-up step,
// the event loop, and the exit work.
#include <gdk/gdkx.h>
#include <unistd.h>

#include "dbus_notifier.h"
#include "gio_link_opener.h"
#include "gtk_shell.h"
#include "shell/single_instance.h"
#include "shell/step_builder.h"
#include "shell/xdg_autostart.h"

#include "config.h"

#if QORVA_TEST_HOOKS
#include "test_hooks.h"
#endif

namespace qv::shell {
namespace gtk {
namespace {

// The /proc link gives the path of the running binary however it was launched. Only when it cannot
// be read does the first argument, made absolute against the current folder, stand in; with no
// arguments the path is empty.
std::filesystem::path own_executable(const std::vector<std::string>& args) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe;
  return args.empty() ? std::filesystem::path() : std::filesystem::absolute(args[0], ec);
}

class GtkBuilder final : public StepBuilder {
 public:
  Result<int> run(ShellConfig config) override;
};

// Returns the event loop's exit code, 0 for a second launch, or the first failure met on the way.
// The handler, the hook and the lock step's callback are moved out of the builder, so a builder is
// good for one run.
Result<int> GtkBuilder::run(ShellConfig config) {
  // Placing windows needs X11; on a Wayland desktop the program runs under XWayland.
  gdk_set_allowed_backends("x11");
  UserLanguage language = UserLanguage::speak_spanish();

  Facilities facilities;
  // Null until the shell is built below. The notifier is created earlier and its click callback
  // reads this variable by reference, so a click that comes too soon does nothing.
  GtkShell* shell_ptr = nullptr;
  std::unique_ptr<SingleInstance> instance;
  HandoffFn on_handoff;
  bool display_open = false;
  auto open_display = [&]() -> Result<void> {
    if (display_open) return {};
    // gtk_init_check reports a missing display, where gtk_init would end the process.
    if (!gtk_init_check(nullptr, nullptr)) return fail("no se pudo abrir la pantalla (X11)");
    display_open = true;
    return {};
  };

  // Order matters: a lock step guards only the steps added after it, since those before it have
  // already run when a second launch returns.
  for (auto& step : steps_) {
    if (auto* lock = std::get_if<LockStep>(&step)) {
      auto outcome = SingleInstance::acquire(config.identifier, config.args, instance);
      if (!outcome) return fail(outcome.error());
      // A second launch ends here, before anything else exists.
      if (outcome.value() != SingleInstance::Outcome::Primary) return 0;
      on_handoff = std::move(lock->on_handoff);
    } else if (auto* autostart = std::get_if<AutostartStep>(&step)) {
      facilities.autostart = std::make_unique<XdgAutostart>(
          default_autostart_dir(), config.identifier, autostart->settings.app_name,
          own_executable(config.args), autostart->settings.args);
    } else if (auto* notify = std::get_if<NotifyStep>(&step)) {
      std::function<void()> on_click;
      if (auto click = notify->settings.on_click) {
        on_click = [&shell_ptr, click] {
          if (shell_ptr != nullptr) click(*shell_ptr);
        };
      }
      auto notifier = std::make_unique<DbusNotifier>(config.product_name, config.identifier,
                                                     std::move(on_click));
      // A missing session bus does not stop the program here: start succeeds and notify reports
      // the reason later.
      if (auto started = notifier->start(); !started) return fail(started.error());
      facilities.notifier = std::move(notifier);
    } else if (std::holds_alternative<LinkStep>(step)) {
      facilities.link_opener = std::make_unique<GioLinkOpener>(language);
    } else if (auto* state = std::get_if<WindowStateStep>(&step)) {
      const char* base = g_get_user_data_dir();
      std::optional<std::filesystem::path> file;
      // Without an absolute data folder the store is still created, but with no file path.
      if (base != nullptr && g_path_is_absolute(base)) {
        file = std::filesystem::path(base) / config.identifier / state->settings.file_name;
      }
      facilities.window_state = std::make_unique<WindowStateStore>(file);
      facilities.window_state->load();
    }
  }

  // Opened after the steps, so a second launch returns without needing a display.
  if (auto opened = open_display(); !opened) return fail(opened.error());

  // config is moved from here on; the steps above had to read the identifier, name and arguments
  // first.
  GtkShell shell(std::move(config), std::move(facilities), std::move(handler_), std::move(hook_));
  shell_ptr = &shell;
  shell.set_user_locales(language.locale_names());
  if (auto started = shell.start(); !started) return fail(started.error());
#if QORVA_TEST_HOOKS
  TestHooks hooks(shell);
#endif
  if (setup_) {
    if (auto done = setup_(shell); !done) return fail(done.error());
  }
  // Listening starts after set-up, so a handoff finds the shell started and the set-up done. The
  // callback holds references to locals of this function, which stay alive while the loop runs.
  if (instance) {
    auto listening = instance->listen([&shell, &on_handoff](Handoff handoff) {
      shell.set_startup_id(handoff.startup_id);
      if (on_handoff) on_handoff(shell, handoff.args, handoff.cwd);
    });
    if (!listening) return fail(listening.error());
  }
#if QORVA_TEST_HOOKS
  hooks.announce_ready();
#endif
  int code = shell.run_loop();
  // Runs once the loop has ended and while the instance is still held; release comes last.
  shell.exit_work();
  if (instance) instance->release();
  return code;
}

}  // namespace
}  // namespace gtk

std::unique_ptr<Builder> make_builder() {
  return std::make_unique<gtk::GtkBuilder>();
}

}  // namespace qv::shell
