#include "shell/win32/monitors.h"

#include <shellscalingapi.h>

#include "shell/guarded.h"
#include "shell/win32/dpi_scale.h"

namespace qv::shell::win32 {
namespace {

Rect rect_of(const RECT& r) {
  // Widened before subtracting, so the difference can't overflow a 32-bit LONG.
  return Rect{r.left, r.top, static_cast<std::int64_t>(r.right) - r.left,
              static_cast<std::int64_t>(r.bottom) - r.top};
}

// The monitor's own DPI where the system offers it (Windows 8.1 and later),
// else the desktop's.
double scale_of(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  static auto get_dpi = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (get_dpi && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0) {
    return scale_of_dpi(dpi_x);
  }
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return scale_of_dpi(dpi > 0 ? static_cast<unsigned>(dpi) : 0);
}

// A monitor that could not be kept is left out; the others still are.
BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  guarded("monitors: monitor", [&] {
    auto* out = reinterpret_cast<std::vector<Monitor>*>(data);
    if (auto info = monitor_info(monitor)) out->push_back(*info);
  });
  return TRUE;
}

}  // namespace

std::optional<Monitor> monitor_info(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  Monitor out;
  out.bounds = rect_of(info.rcMonitor);
  out.work_area = rect_of(info.rcWork);
  out.scale = scale_of(monitor);
  out.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  return out;
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> out;
  EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::optional<Monitor> monitor_of_window(HWND window) {
  // A window that touches no monitor gives null here, which monitor_info turns into an empty
  // optional.
  return monitor_info(MonitorFromWindow(window, MONITOR_DEFAULTTONULL));
}

}  // namespace qv::shell::win32
