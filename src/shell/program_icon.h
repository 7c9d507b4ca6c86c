// The program's icon as an RGBA image, the default icon of every window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "shell/image.h"

namespace qv::shell {

// The executable's icon resource where the platform keeps one (Windows: the
// resource below, at the system's large-icon size), else the PNG given decoded.
// None when it cannot be loaded or converted.
inline constexpr int kProgramIconResource = 32512;
std::optional<Image> program_icon(std::span<const std::uint8_t> png);

}  // namespace qv::shell
