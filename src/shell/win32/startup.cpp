// Starting the Windows shell: what Startup::run makes on Windows.
#include "shell/startup.h"
#include "shell/app_data_dir.h"
#include "shell/win32/autostart/registry_autostart.h"
#include "shell/win32/autostart/system_registry.h"
#include "shell/win32/dpi_awareness.h"
#include "shell/win32/link_opener.h"
#include "shell/win32/notifications/balloon_notifier.h"
#include "shell/win32/notifications/notifier.h"
#include "shell/win32/os/executable_path.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell {
namespace win32 {
namespace {

// An autostart registrar that owns the registry it works on.
class Win32Autostart final : public AutostartRegistrar {
 public:
  Win32Autostart(std::string app_name, std::vector<std::string> args)
      : registrar_(registry_, std::move(app_name),
                   narrow(executable_path()).value_or(std::string()), std::move(args)) {}
  Result<void> enable() override { return registrar_.enable(); }
  Result<void> disable() override { return registrar_.disable(); }
  Result<bool> is_enabled() override { return registrar_.is_enabled(); }

 private:
  Win32Registry registry_;
  RegistryAutostart registrar_;
};

class Win32Platform final : public Platform {
 public:
  Result<SingleInstance::Outcome> single_instance(
      const ShellConfig& config, std::unique_ptr<SingleInstance>& primary) override {
    return SingleInstance::acquire(config.identifier, config.args, primary);
  }
  std::unique_ptr<AutostartRegistrar> autostart(const ShellConfig&,
                                                const AutostartSettings& settings) override {
    return std::make_unique<Win32Autostart>(settings.app_name, settings.args);
  }
  // The system's toasts for the process's application user model ID, balloons of
  // the tray icon (once the shell and its tray exist) where toasts fail.
  Result<std::unique_ptr<Notifier>> notifier(const ShellConfig& config,
                                             const NotificationSettings&) override {
    auto balloon = std::make_unique<BalloonNotifier>(
        [this]() { return shell_ != nullptr ? shell_->tray() : nullptr; });
    return std::unique_ptr<Notifier>(std::make_unique<FallbackNotifier>(
        std::make_unique<ToastNotifier>(config.identifier), std::move(balloon)));
  }
  std::unique_ptr<LinkOpener> link_opener() override { return std::make_unique<ShellLinkOpener>(); }
  std::optional<std::filesystem::path> data_dir(const std::string& identifier) override {
    return app_data_dir_for(identifier);
  }
  // Windows need no display connection.
  Result<void> open_display() override { return {}; }
  std::unique_ptr<PlatformShell> make_shell(ShellConfig config, CommandHandler handler,
                                            WindowEventFn hook) override {
    auto shell =
        std::make_unique<Win32Shell>(std::move(config), std::move(handler), std::move(hook));
    shell_ = shell.get();
    return shell;
  }
  // The pipe's thread posts the hand-off to the UI thread.
  void hand_off(Handoff handoff, std::function<void(const Handoff&)> deliver) override {
    shell_->run_on_ui(
        [deliver = std::move(deliver), handoff = std::move(handoff)]() { deliver(handoff); });
  }

 private:
  Win32Shell* shell_ = nullptr;
};

}  // namespace
}  // namespace win32

std::unique_ptr<Builder> make_builder() {
  // Before any window: a window's awareness is fixed when it is made.
  win32::become_dpi_aware();
  return std::make_unique<Startup>([] { return std::make_unique<win32::Win32Platform>(); });
}

}  // namespace qv::shell
