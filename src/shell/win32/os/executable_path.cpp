/*
 * Doubles the buffer until the path fits: a cut path returns n equal to the size, so 260 grows to
 * 520, then 1040.
 */
#include "shell/win32/os/executable_path.h"

#include <windows.h>

namespace qv::shell::win32 {

std::wstring executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace qv::shell::win32
