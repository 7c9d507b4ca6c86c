// The tray icon and its menu: a click brings the window back; the menu opens it,
// switches start at login, reloads the page and quits.
#pragma once

#include <string>

#include "app_settings.h"
#include "shell/shell.h"

namespace qv {

inline constexpr const char* kTrayId = "qorva-tray";

// Created once in the set-up step, after the main window; a failure ends start-up.
Result<void> create_tray(shell::Shell& shell, const AppSettings& settings);

void on_tray_menu(shell::Shell& shell, const std::string& item_id);
void on_tray_event(shell::Shell& shell, shell::TrayEventKind kind);

// The tray picture for an unread count at every size it is drawn for, decoded
// anew from its stored PNGs.
Result<std::vector<shell::Image>> tray_images(std::uint32_t unread);
// "Qorva Messenger", "Qorva Messenger: 1 mensaje sin leer", "... N mensajes sin leer".
std::string tray_tooltip(const std::string& product_name, std::uint32_t unread);

}  // namespace qv
