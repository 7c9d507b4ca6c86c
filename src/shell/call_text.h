// Reading the text of a command call from a page, {"id", "cmd", "args": {...}}:
// lone UTF-16 surrogates read as U+FFFD, and the nesting is bounded while the
// text is parsed, before anything copies or walks the value.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv::shell {

// How deep a value handed to a command may nest: a scalar is 0, [] and {} are 1,
// [[]] is 2. The call text as a whole may nest two levels more, for the call
// object and its argument object around such a value.
inline constexpr int kMaxValueDepth = 64;
// The detail of the argument failure for a deeper argument.
inline constexpr const char* kTooDeepDetail = "recursion limit exceeded";

// The text with each escape of a lone surrogate (a high half not followed by the
// escape of a low half, or a low half on its own) written as \ufffd. A page's
// JSON.stringify writes such a half as an escape when a string was cut inside a
// character; every other byte is kept.
std::string replace_lone_surrogates(std::string_view text);

struct CallText {
  // Null when the text is not JSON. Where the text nests too deep it is cut off:
  // nothing deeper is built.
  nlohmann::json call;
  // Something outside the arguments nests deeper than the call text may.
  bool too_deep = false;
  // The first argument whose value nests deeper than kMaxValueDepth; empty if none.
  std::string too_deep_arg;
};

CallText read_call_text(std::string_view text);

}  // namespace qv::shell
