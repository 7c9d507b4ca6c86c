// The built program on a display at 150 % (Wine's system DPI, 144): per-monitor
// aware, its window not stretched, its pages drawn at 1.5, a card of its designed
// size times 1.5, and a new DPI's rectangle taken.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/app_data_dir.h"
#include "support/program_on_fake_runtime.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;
using test::ProgramOnFakeRuntime;

constexpr DWORD kDpi = 144;

class ProgramAtHighDpi : public test::ProgramOnFakeRuntime {
 protected:
  void SetUp() override {
    ProgramOnFakeRuntime::SetUp();
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &desktop_, nullptr));
    DWORD size = sizeof before_;
    had_before_ = RegQueryValueExW(desktop_, L"LogPixels", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&before_), &size) == ERROR_SUCCESS;
    // Each process reads it once as it starts: the program started next sees it.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(desktop_, L"LogPixels", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&kDpi), sizeof kDpi));
    // Physical pixels in what this process reads back, whatever its own DPI.
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    auto data = app_data_dir_for("com.mirtalo.messenger");
    ASSERT_TRUE(data.has_value());
    std::error_code ignored;
    fs::remove(*data / ".window-state.json", ignored);
  }
  void TearDown() override {
    if (desktop_ != nullptr) {
      if (had_before_) {
        RegSetValueExW(desktop_, L"LogPixels", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&before_), sizeof before_);
      } else {
        RegDeleteValueW(desktop_, L"LogPixels");
      }
      RegCloseKey(desktop_);
    }
    ProgramOnFakeRuntime::TearDown();
  }

  // The program's main window once its page has called.
  HWND started_window() {
    if (!start()) return nullptr;
    if (!wait_for([&] { return count(R"({"call":"PostWebMessageAsString")") >= 1; })) {
      return nullptr;
    }
    return window_of(L"QorvaWebViewWindow");
  }

  HKEY desktop_ = nullptr;
  DWORD before_ = 0;
  bool had_before_ = false;
};

SIZE client_size(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

TEST_F(ProgramAtHighDpi, IsPerMonitorAwareAndDrawsItsWindowAtTheMonitorsScale) {
  HWND main = started_window();
  ASSERT_NE(main, nullptr);
  // Wine keeps no version of the per-monitor awareness a window has.
  EXPECT_EQ(DPI_AWARENESS_PER_MONITOR_AWARE,
            GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(main)));
  // 440 device-independent pixels wide; its height the test's screen limits.
  EXPECT_EQ(660, client_size(main).cx);
  // Its page follows the user's text size too, which the engine folds into its scale.
  EXPECT_EQ(0u,
            count(R"({"call":"Controller.put_ShouldDetectMonitorScaleChanges","value":false})"));
  EXPECT_EQ(0u, count(R"({"call":"Controller.put_RasterizationScale")"));
}

// What the system would send on a move to a monitor of another DPI: the rectangle
// lives in the program's memory, as the system's would, since no one carries this
// message's pointer across processes.
bool send_dpi_change(HANDLE process, HWND window, UINT dpi, const RECT& suggested) {
  void* there =
      VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (there == nullptr) return false;
  bool written = WriteProcessMemory(process, there, &suggested, sizeof suggested, nullptr);
  if (written)
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(there));
  VirtualFreeEx(process, there, 0, MEM_RELEASE);
  return written;
}

TEST_F(ProgramAtHighDpi, MakesACardOfItsDesignedSizeTimesTheScale) {
  std::ofstream(script_)
      << "call 100 qorva://localhost/index.html qorva://localhost/index.html qv_alert "
         R"({"alert":{"kind":"message","id":"p1","name":"Ana","text":"Hola"}})"
         "\n";
  ASSERT_NE(started_window(), nullptr);
  // The card's page is loaded once its window exists.
  ASSERT_TRUE(wait_for([&] { return count(R"("uri":"qorva://localhost/toast.html")") >= 1; }))
      << "no card was made";
  HWND card = nullptr;
  for (HWND w = FindWindowExW(nullptr, nullptr, L"QorvaWebViewWindow", nullptr); w != nullptr;
       w = FindWindowExW(nullptr, w, L"QorvaWebViewWindow", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == process_.dwProcessId && (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
      card = w;
    }
  }
  ASSERT_NE(card, nullptr);
  SIZE size = client_size(card);
  EXPECT_EQ(510, size.cx);
  EXPECT_EQ(168, size.cy);
  // A card keeps its designed size whatever the text size: the monitor's scale alone.
  EXPECT_EQ(1u,
            count(R"({"call":"Controller.put_ShouldDetectMonitorScaleChanges","value":false})"));
  EXPECT_EQ(1u, count(R"({"call":"Controller.put_RasterizationScale","value":1.500000,)"));
  RECT at{};
  GetWindowRect(card, &at);
  ASSERT_TRUE(send_dpi_change(process_.hProcess, card, 192,
                              RECT{at.left, at.top, at.left + 680, at.top + 224}));
  ASSERT_TRUE(wait_for([&] {
    return count(R"({"call":"Controller.put_RasterizationScale","value":2.000000,)") >= 1;
  })) << "the card was not drawn at the new scale";
}

// Wine shows no monitor of another DPI: the message the system would send is sent here.
TEST_F(ProgramAtHighDpi, FollowsANewDpiWithItsSuggestedRectangle) {
  HWND main = started_window();
  ASSERT_NE(main, nullptr);
  RECT suggested{40, 30, 40 + 900, 30 + 900};
  ASSERT_TRUE(send_dpi_change(process_.hProcess, main, 192, suggested));
  RECT now{};
  GetWindowRect(main, &now);
  EXPECT_EQ(suggested.left, now.left);
  EXPECT_EQ(suggested.top, now.top);
  EXPECT_EQ(900, now.right - now.left);
  EXPECT_EQ(900, now.bottom - now.top);
  SIZE client = client_size(main);
  ASSERT_TRUE(wait_for([&] {
    return count("{\"call\":\"Controller.put_Bounds\",\"bounds\":[0,0," +
                 std::to_string(client.cx) + "," + std::to_string(client.cy) + "]}") >= 1;
  })) << "the page did not follow the window";
}

}  // namespace
}  // namespace qv::shell::win32
