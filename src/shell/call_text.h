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
// The longest call text read, in bytes: far above any call a page makes (the
// largest, a picture's data address, is well under a megabyte). A longer one is
// refused unread: parsing it would hold the UI thread and many times its size.
inline constexpr std::size_t kMaxCallTextBytes = 4 * 1024 * 1024;
// The failure of a longer call.
std::string too_long_text(std::size_t bytes);
// The script with kMaxCallTextBytes written where it says __QV_MAX_CALL_TEXT_BYTES__,
// so that a page's side refuses what the program would not read.
std::string with_call_limit(std::string_view script);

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

// The id of a call text that is not read, from its start as the page's script
// writes it ({"id":<integer>,...): the integer as written, or "null".
std::string leading_call_id(std::string_view text);

}  // namespace qv::shell
