#include "startup.h"

#include <memory>

#include "commands.h"
#include "keyboard_shortcuts.h"
#include "main_window.h"
#include "markers.h"
#include "put_away.h"
#include "resources.h"
#include "shell/embedded.h"
#include "shell/temp_files.h"
#include "shipped_pages.h"
#include "tray.h"

namespace qv {
namespace {

std::vector<shell::AccessSource> access_sources() {
  constexpr std::string_view kPrefix = "access/";
  std::vector<shell::AccessSource> sources;
  for (std::string_view name : resources::names()) {
    if (name.substr(0, kPrefix.size()) != kPrefix) continue;
    sources.push_back(
        {std::string(name.substr(kPrefix.size())), shell::embedded_text(resources::find(name))});
  }
  return sources;
}

}  // namespace

bool is_minimized_start(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--minimized") return true;
  }
  return false;
}

Result<void> set_up(shell::Shell& shell, const AppSettings& settings,
                    const std::vector<std::string>& args) {
  // Only this instance writes the state files, and it has written none yet: what a
  // killed writer left beside them goes.
  if (auto dir = shell.app_data_dir()) (void)shell::remove_stale_temp_files(*dir);
  if (first_time(shell.app_data_dir(), kAutostartDefaultMarker)) {
    (void)shell.autostart().enable();
  }
  bool minimized = is_minimized_start(args);
  if (auto created = create_main_window(shell, settings); !created) return created;
  if (auto tray = create_tray(shell, settings); !tray) return tray;
  if (minimized) {
    start_put_away(shell);
  } else {
    show_main_window(shell);
  }
  return {};
}

Result<int> start(shell::Builder& builder, const AppSettings& settings,
                  std::vector<std::string> args) {
  builder.add_single_instance([](shell::Shell& shell, const std::vector<std::string>&,
                                 const std::string&) { show_main_window(shell); });
  // Starts at login carry the flag that is_minimized_start looks for, so they begin put away.
  builder.add_autostart({settings.product_name, {"--minimized"}});
  builder.add_notifications({show_main_window});
  builder.add_link_opener();
  builder.add_window_state({".window-state.json"});

  auto state = std::make_shared<CommandState>();
  builder.set_command_handler(make_command_handler(settings, state));
  builder.manage(state);  // the toast registry, empty, kept for the life of the shell
  // settings is held by reference and must outlive the run. args is copied here, before the move
  // into the config below empties the original.
  builder.set_setup(
      [&settings, args](shell::Shell& shell) { return set_up(shell, settings, args); });
  builder.set_window_event_hook([](shell::Shell& shell, shell::WindowEvent& event) {
    on_window_event(shell, event);
    on_key_event(shell, event);
  });

  auto access = shell::AccessTable::resolve(access_sources(),
                                            {settings.hosts.primary, settings.hosts.secondary});
  if (!access) return fail(access.error());
  shell::ShellConfig config;
  config.identifier = settings.identifier;
  config.product_name = settings.product_name;
  config.args = std::move(args);
  config.access = std::move(access.value());
  config.local_pages = shipped_page;
  config.default_icons = settings.default_icons;
  config.spelling_languages = {"es"};  // the web application's language
  return builder.run(std::move(config));
}

}  // namespace qv
