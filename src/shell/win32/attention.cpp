#include "shell/win32/attention.h"

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {

Result<void> request_attention(HWND window) {
  if (!IsWindow(window)) return fail(system_message(ERROR_INVALID_WINDOW_HANDLE));
  if (GetForegroundWindow() == window) return {};
  FLASHWINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = window;
  info.dwFlags = FLASHW_TRAY;
  info.uCount = 4;
  info.dwTimeout = 0;  // the system's cursor blink rate
  // The return value is the window's previous state, not success.
  FlashWindowEx(&info);
  return {};
}

}  // namespace qv::shell::win32
