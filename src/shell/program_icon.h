// The program's icon as RGBA images, the default icon of every window.
// Implemented by gtk/program_icon.cpp and win32/program_icon.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/image.h"

namespace qv::shell {

// The executable's icon resource where the platform keeps one (Windows: the
// resource below, at the system's large-icon size), else the PNGs given, decoded:
// one picture at several sizes. A PNG that does not decode is left out; empty when
// nothing can be loaded or converted.
inline constexpr int kProgramIconResource = 32512;
std::vector<Image> program_icons(std::span<const std::span<const std::uint8_t>> pngs);

}  // namespace qv::shell
