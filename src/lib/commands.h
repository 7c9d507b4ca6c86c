// The host commands that pages may call, dispatched by exact name.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_settings.h"
#include "shell/shell.h"
#include "shell/text.h"
#include "toasts/toasts.h"

namespace qv {

inline constexpr std::string_view kCommandNames[] = {
    "qv_notify",        "qv_unread", "qv_open_external", "qv_app_info",
    "qv_set_autostart", "qv_alert",  "qv_toast_close",   "qv_toast_click",
};

// State behind the commands: the last reported unread count and the toast registry.
struct CommandState {
  std::atomic<std::uint32_t> last_unread{0};
  toasts::Toasts toasts;
};

shell::CommandHandler make_command_handler(const AppSettings& settings,
                                           std::shared_ptr<CommandState> state);

// {"version": ..., "autostart": ...}, members in that order.
nlohmann::ordered_json app_info(const AppSettings& settings, shell::AutostartRegistrar& registrar);

// Shortening by code points; a cut text ends in U+2026 and is exactly limit long.
using shell::shorten;
// "https://", "http://" or "mailto:" after folding A-Z to lower case, and no
// control character anywhere (C0 with NUL, DEL, C1).
bool is_accepted_link(std::string_view url);

}  // namespace qv
