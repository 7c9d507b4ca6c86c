#include "toasts/payload.h"

namespace qv::toasts {
namespace {

using nlohmann::json;

// Compact, non-ASCII as itself; the reader only hands us valid UTF-8, and anything
// else is replaced rather than thrown over.
std::string compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string json_string(const std::string& text) {
  return compact(json(text));
}

std::string identity_key(const json& id) {
  return compact(id);
}

std::string payload_json(const ToastPayload& payload) {
  std::string out;
  out.reserve(64 + payload.name.size() + payload.text.size() +
              (payload.avatar ? payload.avatar->size() : 0));
  out += "{\"kind\":";
  out += json_string(payload.kind);
  out += ",\"name\":";
  out += json_string(payload.name);
  out += ",\"text\":";
  out += json_string(payload.text);
  out += ",\"color\":";
  out += json_string(payload.color);
  out += ",\"avatar\":";
  out += payload.avatar ? json_string(*payload.avatar) : "null";
  out += ",\"count\":";
  out += std::to_string(payload.count);
  out += '}';
  return out;
}

}  // namespace qv::toasts
