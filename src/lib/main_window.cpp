#include "main_window.h"

#include <string_view>

#include "page_zoom.h"
#include "put_away.h"
#include "resources.h"
#include "server_page_failure.h"
#include "shell/embedded.h"
#include "toasts/toasts.h"

namespace qv {
namespace {

std::string bridge_script() {
  return shell::embedded_text(resources::find("bridge.js"));
}

}  // namespace

shell::WindowOptions main_window_options(const AppSettings& settings, std::string page_script) {
  shell::WindowOptions o;
  o.label = kMainLabel;
  o.url = kStartPage;
  o.title = settings.product_name;
  o.width = 440;
  o.height = 760;
  o.min_width = 360;
  o.min_height = 520;
  o.centered = true;
  o.visible = false;
  o.icons = settings.default_icons;
  o.page_script = std::move(page_script);
  // The hosts are copied into the callback, so it does not depend on settings staying alive.
  o.on_load_failure = [hosts = settings.hosts](const std::string& failed,
                                               const std::string& shown) {
    return connection_page_after_failure(hosts, failed, shown);
  };
  return o;
}

Result<void> create_main_window(shell::Shell& shell, const AppSettings& settings) {
  auto created = shell.create_window(main_window_options(settings, bridge_script()));
  if (!created) return fail("no se pudo crear la ventana principal: " + created.error());
  // A missing or unreadable level comes back as exactly kDefaultZoom, so the comparison needs no
  // tolerance and the call is skipped.
  if (double zoom = load_zoom(shell.app_data_dir()); zoom != kDefaultZoom) {
    (void)created.value()->set_zoom(zoom);
  }
  return {};
}

void show_main_window(shell::Shell& shell) {
  // Off the UI thread the function posts itself and returns at once, so the window may not be
  // showing yet. The lookup comes after this check, so the pointer is used only on the UI thread.
  if (!shell.on_ui_thread()) {
    shell.run_on_ui([&shell] { show_main_window(shell); });
    return;
  }
  shell::Window* main = shell.find_window(kMainLabel);
  if (main == nullptr) return;
  (void)main->unminimize();
  (void)main->show();
  (void)main->focus();
}

void reload_main_window(shell::Shell& shell) {
  shell::Window* main = shell.find_window(kMainLabel);
  if (main == nullptr) return;
  (void)main->evaluate_script("location.reload()");
  show_main_window(shell);
}

void quit_program(shell::Shell& shell) {
  (void)shell.store_window_state();
  shell.exit(0);
}

bool shows_server_page(shell::Window& window, const ServerHosts& hosts) {
  return server_of(hosts, window.url()).has_value();
}

// The toast registry names the main window with a constant of its own: they agree.
static_assert(std::string_view(kMainLabel) == toasts::kMainWindow);

toasts::MainWindowHooks main_window_for_toasts(shell::Shell& shell, const ServerHosts& hosts) {
  return toasts::MainWindowHooks{
      kMainLabel,
      [&shell] { show_main_window(shell); },
      [hosts](shell::Window& main) { return shows_server_page(main, hosts); },
  };
}

void on_window_event(shell::Shell& shell, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  if (event.window.label() != kMainLabel) return;
  event.prevent_close();
  (void)shell.store_window_state();
  // Comes after the state is stored, so what is saved describes the window before it is hidden or
  // minimised.
  put_away_main_window(shell, event.window);
}

}  // namespace qv
