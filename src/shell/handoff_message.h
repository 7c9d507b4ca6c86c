// The message a second launch hands to the running instance: one line of JSON,
// {"args": [...], "cwd": "...", "startup_id": "..."}. It comes from another
// process, so reading it never throws: a malformed message is a failure value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace qv::shell {

// Longer lines are refused unread.
inline constexpr std::size_t kMaxHandoffMessage = 1 << 20;

struct Handoff {
  std::vector<std::string> args;
  std::string cwd;
  // Lets the running instance take the foreground where that takes a token (X11's
  // startup id); empty elsewhere.
  std::string startup_id = {};

  bool operator==(const Handoff&) const = default;
};

// Compact JSON with no line break; text that is not UTF-8 keeps U+FFFD in place of
// what could not be read.
std::string encode_handoff(const Handoff& handoff);

// An object whose members, where present, have their written types; absent
// members read as empty and unknown ones are ignored.
Result<Handoff> decode_handoff(std::string_view line);

}  // namespace qv::shell
