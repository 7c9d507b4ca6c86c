// Asking for the user's attention the informational way: the taskbar button
// flashes four times, and nothing happens for the window that is already active.
#pragma once

#include <windows.h>

#include "shell/result.h"

namespace qv::shell::win32 {

Result<void> request_attention(HWND window);

}  // namespace qv::shell::win32
