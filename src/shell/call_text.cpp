#include "shell/call_text.h"

#include <optional>

namespace qv::shell {
namespace {

using nlohmann::json;

// The call object and its argument object hold an argument's value.
constexpr int kCallFrame = 2;

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code unit of a \uXXXX escape at text[at], if there is one.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  return hex4(text, at + 2);
}

}  // namespace

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  // Backslashes pair up from the left: outside strings there are none in JSON, so
  // this pairing is the one of every string in the text.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    const auto unit = escape_at(text, i);
    if (!unit) {
      i += 2;
      continue;
    }
    if (is_high(*unit)) {
      const auto next = escape_at(text, i + 6);
      if (next && is_low(*next)) {
        i += 12;
        continue;
      }
    } else if (!is_low(*unit)) {
      i += 6;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out += "\\ufffd";
    i += 6;
    copied = i;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

CallText read_call_text(std::string_view raw) {
  CallText read;
  // Which part of the call the parser is in: the last member name of the call
  // object, whether the argument object is open, the last argument name.
  std::string call_key;
  bool in_args = false;
  std::string arg_key;
  const json::parser_callback_t guard = [&](int depth, json::parse_event_t event,
                                            json& parsed) -> bool {
    switch (event) {
      case json::parse_event_t::key:
        // Keys of the call object are at depth 1, those of its argument object at 2.
        if (depth == 1) call_key = parsed.get<std::string>();
        if (depth == 2 && in_args) arg_key = parsed.get<std::string>();
        return true;
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // depth containers hold this one: the text nests depth + 1 levels here.
        if (depth + 1 > kMaxValueDepth + kCallFrame) {
          if (in_args && depth >= kCallFrame) {
            if (read.too_deep_arg.empty()) read.too_deep_arg = arg_key;
          } else {
            read.too_deep = true;
          }
          return false;  // not built, and neither is anything inside it
        }
        if (depth == 1 && call_key == "args" && event == json::parse_event_t::object_start) {
          in_args = true;
        }
        return true;
      case json::parse_event_t::object_end:
        if (depth == 1) in_args = false;
        return true;
      default:
        return true;
    }
  };
  const std::string text = replace_lone_surrogates(raw);
  read.call = json::parse(text, guard, false);
  if (read.call.is_discarded()) read.call = nullptr;
  return read;
}

std::string too_long_text(std::size_t bytes) {
  return "llamada demasiado grande: " + std::to_string(bytes) + " bytes (el máximo es " +
         std::to_string(kMaxCallTextBytes) + ")";
}

std::string leading_call_id(std::string_view text) {
  constexpr std::string_view kStart = R"({"id":)";
  if (text.substr(0, kStart.size()) != kStart) return "null";
  std::size_t at = kStart.size();
  std::size_t end = at + (at < text.size() && text[at] == '-' ? 1 : 0);
  std::size_t digits = end;
  while (end < text.size() && end - digits < 18 && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == digits || end >= text.size() || (text[end] != ',' && text[end] != '}')) return "null";
  if (text[digits] == '0' && end - digits > 1) return "null";  // not as JSON writes it
  return std::string(text.substr(at, end - at));
}

}  // namespace qv::shell
