// The toast request of qv_alert: decoding, checking and cleaning it into what a
// card shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/result.h"
#include "toasts/payload.h"

namespace qv::toasts {

inline constexpr std::string_view kAlertCommand = "qv_alert";
inline constexpr std::string_view kAlertKey = "alert";
inline constexpr const char* kUnknownKind = "Tipo de aviso desconocido";

inline constexpr std::size_t kNameLimit = 60;
inline constexpr std::size_t kTextLimit = 200;
inline constexpr std::size_t kColorLimit = 9;
inline constexpr std::size_t kAvatarBytesBelow = 600000;

// The request as it arrived, with the defaults of absent members filled in.
struct AlertIn {
  std::string kind;
  nlohmann::json id;
  std::string name;
  std::string text;
  std::string color;
  std::optional<std::string> avatar;
};

// What show_toast gets.
struct ToastRequest {
  std::string kind;
  std::string key;  // identity key of the id
  ToastPayload payload;
};

// An object, or an array of 3 to 6 values in the order kind, id, name, text, color,
// avatar. The failure is the reader's description of the problem.
Result<AlertIn> decode_alert_in(const nlohmann::json& value);

// The request side of qv_alert, from the call's argument object: argument
// failure for "alert", then "Tipo de aviso desconocido", then the cleaned request.
Result<ToastRequest> decode_alert(const nlohmann::json& args);

// Unicode White_Space.
bool is_white_space(char32_t c);
// Trims white space at both ends, then shortens to limit code points, a cut text
// ending in U+2026.
std::string clean(std::string_view text, std::size_t limit);
// "data:image/..." below 600000 bytes.
bool avatar_passes(std::string_view avatar);

}  // namespace qv::toasts
