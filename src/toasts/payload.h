// What one toast card shows, its compact JSON form for the toast page, and the
// identity key that tells cards apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::toasts {

struct ToastPayload {
  std::string kind;  // "online" or "message"
  std::string name;
  std::string text;
  std::string color;
  std::optional<std::string> avatar;
  std::uint32_t count = 1;

  bool operator==(const ToastPayload&) const = default;
};

// {"kind":..,"name":..,"text":..,"color":..,"avatar":..|null,"count":N}: no blanks,
// strings escaped only where JSON requires it, everything else written as itself.
std::string payload_json(const ToastPayload& payload);

// The compact JSON text of a request's id. Object members come out sorted by name,
// so the same object always gives the same key.
std::string identity_key(const nlohmann::json& id);

// A string as a JSON string literal, written the same way as the two above.
std::string json_string(const std::string& text);

}  // namespace qv::toasts
