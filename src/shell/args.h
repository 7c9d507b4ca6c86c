// Argument decoding for commands, with the bridge's failure texts:
// "invalid args `KEY` for command `CMD`: DETAIL".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace qv::shell {

// args: the call's argument object (null or a non-object counts as empty).
Result<std::string> arg_string(const nlohmann::json& args, std::string_view key,
                               std::string_view command);
Result<bool> arg_bool(const nlohmann::json& args, std::string_view key, std::string_view command);
Result<std::uint32_t> arg_u32(const nlohmann::json& args, std::string_view key,
                              std::string_view command);
// Any JSON value present under key (decoded further by the command).
Result<nlohmann::json> arg_value(const nlohmann::json& args, std::string_view key,
                                 std::string_view command);

// What arrived, in the JSON reader's words: "null", "string \"x\"", "integer -1",
// "map", ... (long strings cut), for mismatch details of decoders elsewhere.
std::string describe_value(const nlohmann::json& value);

// The failure texts themselves, for decoders elsewhere.
std::string missing_key_text(std::string_view key, std::string_view command);
std::string mismatch_text(std::string_view key, std::string_view command, std::string_view detail);

}  // namespace qv::shell
