// The shell's own page scripts, compiled in: each backend embeds its set
// (gtk/CMakeLists.txt, win32/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded.h"

namespace qv::shell::scripts {

std::optional<std::span<const std::uint8_t>> find(std::string_view name);
// Every name, in the order the build listed them.
std::span<const std::string_view> names();
// The script's text; empty for a name the build did not list.
inline std::string text(std::string_view name) {
  return embedded_text(find(name));
}

}  // namespace qv::shell::scripts
