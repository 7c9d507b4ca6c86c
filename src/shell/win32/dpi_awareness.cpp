#include "shell/win32/dpi_awareness.h"

#include <windows.h>

namespace qv::shell::win32 {
namespace {

template <class Fn>
Fn lookup(const wchar_t* module, const char* name) {
  HMODULE lib = GetModuleHandleW(module);
  if (lib == nullptr) lib = LoadLibraryW(module);
  return lib != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)))
                        : nullptr;
}

}  // namespace

// Looked up, not imported: older systems lack the newer calls, and the program must
// still start there, with the best awareness they offer.
void become_dpi_aware() {
  using ContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (auto set = lookup<ContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    // Already set (ERROR_ACCESS_DENIED) is as good as done.
    if (GetLastError() == ERROR_ACCESS_DENIED) return;
  }
  // Per-monitor (version 1) on Windows 8.1.
  using AwarenessFn = HRESULT(WINAPI*)(int);
  constexpr int kPerMonitorAware = 2;
  if (auto set = lookup<AwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set(kPerMonitorAware))) return;
  }
  using SystemAwareFn = BOOL(WINAPI*)();
  if (auto set = lookup<SystemAwareFn>(L"user32.dll", "SetProcessDPIAware")) set();
}

}  // namespace qv::shell::win32
