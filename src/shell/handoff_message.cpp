#include "shell/handoff_message.h"

#include <nlohmann/json.hpp>

namespace qv::shell {
namespace {

using nlohmann::json;

const std::string kWhat = "mensaje de traspaso: ";

// The member's text, the fallback when it is absent, none when it is no text.
bool read_text(const json& message, const char* name, std::string& out) {
  auto it = message.find(name);
  if (it == message.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::string encode_handoff(const Handoff& handoff) {
  const json message = {
      {"args", handoff.args}, {"cwd", handoff.cwd}, {"startup_id", handoff.startup_id}};
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<Handoff> decode_handoff(std::string_view line) {
  if (line.size() > kMaxHandoffMessage) return fail(kWhat + "demasiado largo");
  const json message = json::parse(line, nullptr, false);
  if (message.is_discarded()) return fail(kWhat + "no es JSON válido");
  if (!message.is_object()) return fail(kWhat + "no es un objeto JSON");
  Handoff handoff;
  if (auto args = message.find("args"); args != message.end()) {
    if (!args->is_array()) return fail(kWhat + "\"args\" debe ser una lista de textos");
    for (const json& arg : *args) {
      if (!arg.is_string()) return fail(kWhat + "\"args\" debe ser una lista de textos");
      handoff.args.push_back(arg.get<std::string>());
    }
  }
  if (!read_text(message, "cwd", handoff.cwd)) return fail(kWhat + "\"cwd\" debe ser un texto");
  if (!read_text(message, "startup_id", handoff.startup_id)) {
    return fail(kWhat + "\"startup_id\" debe ser un texto");
  }
  return handoff;
}

}  // namespace qv::shell
