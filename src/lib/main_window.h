// The main window: created hidden at the connection page at the stored zoom,
// put away when closed (put_away.h), brought back by show_main_window.
#pragma once

#include "app_settings.h"
#include "config.h"
#include "shell/page_address.h"
#include "shell/shell.h"
#include "toasts/shell_toast_host.h"

namespace qv {

inline constexpr const char* kMainLabel = "main";
inline constexpr auto kStartPage = shell::local_address("index.html");
// The hint's body speaks of the desktop: see platform_texts.h.
inline constexpr const char* kTrayHintTitle = QORVA_PRODUCT_NAME " sigue abierto";

shell::WindowOptions main_window_options(const AppSettings& settings, std::string page_script);
Result<void> create_main_window(shell::Shell& shell, const AppSettings& settings);

// Unminimise, show, focus; each step best-effort. Any thread.
void show_main_window(shell::Shell& shell);

// Reloads the main window's page, then shows the window.
void reload_main_window(shell::Shell& shell);
// Stores the windows' geometry and ends the program with 0.
void quit_program(shell::Shell& shell);
// Whether the window shows one of the web application's pages: https on one of the
// two server hosts at the default port, as the access rules take them. Another site
// the window was led to, or the connection page, is not one.
bool shows_server_page(shell::Window& window, const ServerHosts& hosts);
// The main window as the toast cards' host needs it.
toasts::MainWindowHooks main_window_for_toasts(shell::Shell& shell, const ServerHosts& hosts);

// The window-event hook: a close request of the main window puts it away instead.
void on_window_event(shell::Shell& shell, shell::WindowEvent& event);

}  // namespace qv
