// The host commands that pages may call, dispatched by exact name from one table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_settings.h"
#include "shell/shell.h"
#include "shell/text.h"
#include "toasts/toasts.h"

namespace qv {

// State behind the commands: the last reported unread count and the toast registry.
struct CommandState {
  std::atomic<std::uint32_t> last_unread{0};
  toasts::Toasts toasts;
};

shell::CommandHandler make_command_handler(const AppSettings& settings,
                                           std::shared_ptr<CommandState> state);
// The name of every command the handler takes, in the table's order.
std::vector<std::string_view> command_names();

// {"version": ..., "autostart": ...}, members in that order.
nlohmann::ordered_json app_info(const AppSettings& settings, shell::AutostartRegistrar& registrar);

// Shortening by code points; a cut text ends in U+2026 and is exactly limit long.
using shell::shorten;
// "https://", "http://" or "mailto:" after folding A-Z to lower case, and no
// control character anywhere (C0 with NUL, DEL, C1).
bool is_accepted_link(std::string_view url);

}  // namespace qv
