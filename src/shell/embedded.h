// A file compiled into the program (the shell's scripts, the program's resources)
// read as text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::shell {

// The bytes as they are; empty for a file that is not there.
inline std::string embedded_text(std::optional<std::span<const std::uint8_t>> bytes) {
  if (!bytes) return {};
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

}  // namespace qv::shell
