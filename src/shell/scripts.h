// The shell's own page scripts, compiled in: each backend embeds its set
// (gtk/CMakeLists.txt, win32/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::shell::scripts {

std::optional<std::span<const std::uint8_t>> find(std::string_view name);
// Every name, in the order the build listed them.
std::span<const std::string_view> names();

}  // namespace qv::shell::scripts
