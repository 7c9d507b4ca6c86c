// The monitor work area and scale from the monitor API, and the attention request.
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/win32/attention.h"
#include "shell/win32/monitors.h"

namespace qv::shell::win32 {
namespace {

TEST(Monitors, ThePrimaryMonitorMatchesTheSystemsWorkArea) {
  auto monitors = all_monitors();
  ASSERT_FALSE(monitors.empty());
  // Adding the bool counts the primaries; the check after the loop wants exactly one, so neither a
  // missing nor a doubled flag passes.
  int primaries = 0;
  for (const auto& m : monitors) {
    primaries += m.primary;
    EXPECT_GT(m.scale, 0.0);
    EXPECT_GE(m.work_area.x, m.bounds.x);
    EXPECT_GE(m.work_area.y, m.bounds.y);
    EXPECT_LE(m.work_area.x + m.work_area.width, m.bounds.x + m.bounds.width);
    EXPECT_LE(m.work_area.y + m.work_area.height, m.bounds.y + m.bounds.height);
    // The system values below describe the primary monitor alone, so other monitors get only the
    // containment checks above.
    if (!m.primary) continue;
    // Independent witnesses: the desktop's work area and the screen size.
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(m.work_area.x, work.left);
    EXPECT_EQ(m.work_area.y, work.top);
    EXPECT_EQ(m.work_area.width, work.right - work.left);
    EXPECT_EQ(m.work_area.height, work.bottom - work.top);
    EXPECT_EQ(m.bounds.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(m.bounds.height, GetSystemMetrics(SM_CYSCREEN));
    HDC dc = GetDC(nullptr);
    // 96 dots per inch is a scale of 1.0, so 144 gives 1.5.
    EXPECT_DOUBLE_EQ(m.scale, GetDeviceCaps(dc, LOGPIXELSX) / 96.0);
    ReleaseDC(nullptr, dc);
  }
  EXPECT_EQ(primaries, 1);
}

// Owns a window that is never shown, as its style lacks WS_VISIBLE. Position 10,10 lies on the
// primary monitor, whose top left corner is the origin.
class TestWindow {
 public:
  TestWindow() {
    hwnd_ = CreateWindowExW(0, L"STATIC", L"prueba", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~TestWindow() { DestroyWindow(hwnd_); }
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

TEST(Monitors, AWindowLiesOnThePrimaryMonitor) {
  TestWindow window;
  ASSERT_NE(window.get(), nullptr);
  auto monitor = monitor_of_window(window.get());
  ASSERT_TRUE(monitor.has_value());
  EXPECT_TRUE(monitor->primary);
  // A null window must give no monitor instead of falling back to the primary one.
  EXPECT_FALSE(monitor_of_window(nullptr).has_value());
}

TEST(Attention, AsksOnlyForARealWindow) {
  TestWindow window;
  ASSERT_NE(window.get(), nullptr);
  EXPECT_TRUE(request_attention(window.get()).ok());
  // The object keeps the old handle value, so the next request gets a non-null handle that no
  // longer names a window. The destructor's second DestroyWindow then merely returns FALSE.
  DestroyWindow(window.get());
  EXPECT_FALSE(request_attention(window.get()).ok());
}

}  // namespace
}  // namespace qv::shell::win32
