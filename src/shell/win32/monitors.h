// Monitors from the monitor API: bounds and work area in physical pixels, scale
// from the monitor's DPI.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "shell/geometry.h"

namespace qv::shell::win32 {

std::vector<Monitor> all_monitors();
std::optional<Monitor> monitor_info(HMONITOR monitor);
// The monitor that holds most of the window, or none.
std::optional<Monitor> monitor_of_window(HWND window);

}  // namespace qv::shell::win32
