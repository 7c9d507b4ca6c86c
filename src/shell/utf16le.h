// UTF-8 <-> UTF-16LE bytes, as Windows stores text (registry strings, toast
// documents), without the Windows API: portable, so the code that writes such bytes
// runs in the Linux tests too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

// UTF-8 text as UTF-16LE with its terminating zero unit (REG_SZ data); nullopt for
// text that is not valid UTF-8.
std::optional<std::vector<std::uint8_t>> to_utf16le_z(std::string_view utf8);

// UTF-16LE as UTF-8 text, without its terminating zero unit if it has one. nullopt
// for an odd number of bytes or an unpaired surrogate.
std::optional<std::string> from_utf16le(std::span<const std::uint8_t> data);

}  // namespace qv::shell
