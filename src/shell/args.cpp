/*
 * Takes typed values out of a command's JSON arguments and words the failure when one does not
 * fit. Each reader finds its key through lookup, reports an absent one with missing_key_text, and
 * otherwise checks the type without converting, so the string "5" is no number. Mismatches name
 * the value that arrived through describe_value.
 */
#include "shell/args.h"

#include <cmath>
#include <limits>

namespace qv::shell {
namespace {

using nlohmann::json;

// Long strings in a failure text are cut: the text only has to show what arrived.
constexpr std::size_t kShownCodePoints = 32;

// Counts the bytes that start a UTF-8 code point, so a cut does not split a character. Text of 32
// code points comes back whole; with 33, the cut falls just before the last one and an ellipsis is
// added.
std::string cut(const std::string& text) {
  std::size_t points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_point = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_point && points++ == kShownCodePoints) return text.substr(0, i) + "\u2026";
  }
  return text;
}

std::string describe_float(double value) {
  // JSON has no form for NaN or the infinities and dump() would write them as null, so they are
  // named here.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return json(value).dump();
}

}  // namespace

std::string describe_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean true" : "boolean false";
    case json::value_t::number_integer:
      return "integer " + std::to_string(value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return "integer " + std::to_string(value.get<std::uint64_t>());
    case json::value_t::number_float:
      return "floating point " + describe_float(value.get<double>());
    case json::value_t::string:
      // Dumping as JSON adds the quotes and escapes. Invalid UTF-8 is replaced, since the default
      // handler would throw while a failure is being worded.
      return "string " + json(cut(value.get_ref<const std::string&>()))
                             .dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::object:
      return "map";
    case json::value_t::array:
      return "sequence";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unknown value";
}

namespace {

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const json& value, std::string_view expected) {
  return "invalid value: " + describe_value(value) + ", expected " + std::string(expected);
}

// Arguments that are not an object count as having no keys. A key holding null is found, so it is
// reported as a wrong type and not as missing.
const json* lookup(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

std::string quoted_name(std::string_view name) {
  return "`" + std::string(name) + "`";
}

}  // namespace

std::string missing_key_text(std::string_view key, std::string_view command) {
  return mismatch_text(
      key, command,
      "command " + std::string(command) + " missing required key " + std::string(key));
}

std::string mismatch_text(std::string_view key, std::string_view command, std::string_view detail) {
  return "invalid args " + quoted_name(key) + " for command " + quoted_name(command) + ": " +
         std::string(detail);
}

Result<std::string> arg_string(const json& args, std::string_view key, std::string_view command) {
  const json* value = lookup(args, key);
  if (!value) return fail(missing_key_text(key, command));
  if (!value->is_string())
    return fail(mismatch_text(key, command, invalid_type(*value, "a string")));
  return value->get<std::string>();
}

Result<bool> arg_bool(const json& args, std::string_view key, std::string_view command) {
  const json* value = lookup(args, key);
  if (!value) return fail(missing_key_text(key, command));
  if (!value->is_boolean()) {
    return fail(mismatch_text(key, command, invalid_type(*value, "a boolean")));
  }
  return value->get<bool>();
}

// The parser stores non-negative integers as unsigned and negative ones as signed, hence two range
// checks. Since is_number_integer() is true for both kinds, the unsigned test comes first.
Result<std::uint32_t> arg_u32(const json& args, std::string_view key, std::string_view command) {
  constexpr std::string_view kExpected = "u32";
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  const json* value = lookup(args, key);
  if (!value) return fail(missing_key_text(key, command));
  // Only JSON integers count; 1.0 and 1e0 are floats even though integral.
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n <= kMax) return static_cast<std::uint32_t>(n);
  } else if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= kMax) return static_cast<std::uint32_t>(n);
  } else {
    return fail(mismatch_text(key, command, invalid_type(*value, kExpected)));
  }
  // Reached by integers out of range: -1 and 4294967296 are an "invalid value", whereas 1.5 was an
  // "invalid type" above.
  return fail(mismatch_text(key, command, invalid_value(*value, kExpected)));
}

// Accepts a value of any type, null included, and returns a copy; an absent key is the one
// failure.
Result<json> arg_value(const json& args, std::string_view key, std::string_view command) {
  const json* value = lookup(args, key);
  if (!value) return fail(missing_key_text(key, command));
  return *value;
}

}  // namespace qv::shell
