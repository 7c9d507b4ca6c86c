// Starting the GTK shell: what Startup::run makes on Linux.
#include <gdk/gdkx.h>
#include <unistd.h>

#include "shell/app_data_dir.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/link_opener.h"
#include "shell/gtk/notifier.h"
#include "shell/gtk/ui_language.h"
#include "shell/linux/xdg_autostart.h"
#include "shell/startup.h"

#include "config.h"

#if QORVA_TEST_HOOKS
#include "shell/gtk/test_hooks.h"
#endif

namespace qv::shell {
namespace gtk {
namespace {

// Reads the link the kernel keeps for the running binary, so the result doesn't depend on how the
// program was started. If that fails, args[0] is made absolute against the current folder; with no
// args the path is empty. Passing ec makes file system errors come back as values instead of
// exceptions.
std::filesystem::path own_executable(const std::vector<std::string>& args) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe;
  return args.empty() ? std::filesystem::path() : std::filesystem::absolute(args[0], ec);
}

// Supplies the GTK pieces that Startup asks for. make_shell gives the shell away and keeps a plain
// pointer in shell_, which attach and hand_off use unchecked, so both must come after it.
class GtkPlatform final : public Platform {
 public:
  // GDK heeds the backend list only if it is set before the display is opened, so this belongs in
  // the constructor, ahead of the gtk_init_check in open_display.
  GtkPlatform() {
    // Placing windows needs X11; on a Wayland desktop the program runs under XWayland.
    gdk_set_allowed_backends("x11");
    language_ = UserLanguage::speak_spanish();
  }

  Result<SingleInstance::Outcome> single_instance(
      const ShellConfig& config, std::unique_ptr<SingleInstance>& primary) override {
    return SingleInstance::acquire(config.identifier, config.args, primary);
  }
  std::unique_ptr<AutostartRegistrar> autostart(const ShellConfig& config,
                                                const AutostartSettings& settings) override {
    return std::make_unique<XdgAutostart>(default_autostart_dir(), config.identifier,
                                          settings.app_name, own_executable(config.args),
                                          settings.args);
  }
  Result<std::unique_ptr<Notifier>> notifier(const ShellConfig& config,
                                             const NotificationSettings& settings) override {
    std::function<void()> on_click;
    if (auto click = settings.on_click) {
      // Looks at shell_ when the click comes, not when the notifier is made, so a notifier may be
      // created before make_shell; a click until then does nothing.
      on_click = [this, click] {
        if (shell_ != nullptr) click(*shell_);
      };
    }
    auto notifier =
        std::make_unique<DbusNotifier>(config.product_name, config.identifier, std::move(on_click));
    if (auto started = notifier->start(); !started) return fail(started.error());
    return std::unique_ptr<Notifier>(std::move(notifier));
  }
  std::unique_ptr<LinkOpener> link_opener() override {
    return std::make_unique<GioLinkOpener>(language_);
  }
  std::optional<std::filesystem::path> data_dir(const std::string& identifier) override {
    return app_data_dir_for(identifier);
  }
  Result<void> open_display() override {
    // Unlike gtk_init, which ends the process when there is no display, this returns false, so the
    // caller gets an error it can report.
    if (!gtk_init_check(nullptr, nullptr)) return fail("no se pudo abrir la pantalla (X11)");
    return {};
  }
  std::unique_ptr<PlatformShell> make_shell(ShellConfig config, CommandHandler handler,
                                            WindowEventFn hook) override {
    auto shell = std::make_unique<GtkShell>(std::move(config), std::move(handler), std::move(hook));
    shell_ = shell.get();
    shell->set_user_locales(language_.locale_names());
    return shell;
  }
#if QORVA_TEST_HOOKS
  // The control channel; owning its bus name says start-up is complete.
  void attach(PlatformShell&) override {
    hooks_.emplace(*shell_);
  }
  void ready() override {
    hooks_->announce_ready();
  }
  void detach() override {
    // Destroying the hooks clears the observers they set on the shell, so the shell must still be
    // alive here.
    hooks_.reset();
  }
#endif
  // Hand-offs come on the main loop; the startup id lets the next focus() take the
  // foreground.
  void hand_off(Handoff handoff, std::function<void(const Handoff&)> deliver) override {
    shell_->set_startup_id(handoff.startup_id);
    deliver(handoff);
  }

 private:
  UserLanguage language_;
  GtkShell* shell_ = nullptr;
#if QORVA_TEST_HOOKS
  // Empty until attach fills it; ready dereferences it, so attach has to run first.
  std::optional<TestHooks> hooks_;
#endif
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Builder> make_builder() {
  return std::make_unique<Startup>([] { return std::make_unique<gtk::GtkPlatform>(); });
}

}  // namespace qv::shell
