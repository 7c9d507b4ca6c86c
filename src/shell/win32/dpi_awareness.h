// The process draws its windows at each monitor's own DPI, so the system never
// stretches their bitmaps. Must run before the first window exists.
#pragma once

namespace qv::shell::win32 {

void become_dpi_aware();

}  // namespace qv::shell::win32
