// The built program's whole start-up under Wine against the fake web view runtime,
// found through its registration: the window and its web view, the connection page
// served, the page's qv_app_info call answered, a call from another site refused,
// the tray, and quitting from the tray with the geometry stored and the Start-menu
// shortcut made.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shell/app_data_dir.h"
#include "shell/win32/notifications/start_menu_shortcut.h"
#include "shell/win32/os/com.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"
#include "support/program_on_fake_runtime.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

using ProgramOnFakeRuntime = test::ProgramOnFakeRuntime;

// The tray's callback message, and the menu's keys in the order its loop reads them.
constexpr UINT kTrayCallback = WM_APP + 0x51;

TEST_F(ProgramOnFakeRuntime, StartsServesAnswersAndQuitsFromTheTray) {
  auto data = app_data_dir_for("com.mirtalo.messenger");
  ASSERT_TRUE(data.has_value());
  std::error_code ignored;
  fs::remove(*data / ".window-state.json", ignored);
  auto programs = programs_folder();
  ASSERT_TRUE(programs.has_value());
  const fs::path shortcut = *programs / L"Qorva Messenger.lnk";
  fs::remove(shortcut, ignored);
  // After the connection page's own call: a call and a camera request from another
  // site, then the engine's process gone (the start page comes again, and calls again).
  std::ofstream(script_) << "message https://elsewhere.example/ https://elsewhere.example/\n"
                            "permission https://elsewhere.example/ camera\n"
                            "process-failed\n";

  auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(start());
  const std::string reply = R"({"call":"PostWebMessageAsString")";
  ASSERT_TRUE(wait_for([&] { return count(reply) >= 1; })) << "the first call was not answered";
  auto took = std::chrono::steady_clock::now() - began;
  const size_t recorded = lines().size();
  // The connection page's call, the other site's, and the page's again after the failure.
  ASSERT_TRUE(wait_for([&] { return count(reply) >= 3; }))
      << "the page's calls were not all answered";
  std::printf(
      "start-up to the first answered call: %lld ms, %zu calls recorded by then\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      recorded);

  HWND main = window_of(L"QorvaWebViewWindow");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(IsWindowVisible(main));
  // The browser's process failure brought a new environment and controller, and the
  // connection page again, which called again.
  EXPECT_EQ(2u, count(R"({"call":"CreateWebViewEnvironmentWithOptionsInternal")"));
  EXPECT_EQ(2u, count(R"({"call":"CreateCoreWebView2Controller"})"));
  EXPECT_EQ(2u, count(R"({"event":"CustomScheme","name":"qorva","secure":true)"));
  EXPECT_EQ(2u, count(R"({"event":"WebResourceResponse","uri":"qorva://localhost/index.html",)"
                      R"("status":200,"content_type":"text/html")"));
  const std::string answer = R"({"call":"PostWebMessageAsString","message":"{\"ok\":true,)"
                             R"(\"value\":{\"version\":\"1.0.0\")";
  EXPECT_EQ(2u, count(answer));
  EXPECT_EQ(1u, count(R"({"call":"PostWebMessageAsString","message":"{\"ok\":false,)"
                      R"(\"error\":\"Command qv_app_info not allowed by ACL\",\"id\":2}"})"));
  EXPECT_EQ(1u, count(R"({"event":"PermissionRequested","uri":"https://elsewhere.example/",)"
                      R"("kind":2,"state":2})"));

  // The tray's menu, opened as a right click on the icon opens it, and its last
  // item, the quit, chosen from the keyboard.
  HWND tray = window_of(L"QorvaNotifyIcon");
  ASSERT_NE(tray, nullptr);
  PostMessageW(tray, kTrayCallback, 0, WM_RBUTTONUP);
  PostMessageW(tray, kTrayCallback, 0, WM_CONTEXTMENU);
  PostMessageW(tray, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(tray, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process_.hProcess, 30000));
  DWORD code = 1;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(0u, code);
  EXPECT_TRUE(fs::exists(*data / ".window-state.json"));
  // Made at start, off the UI thread, long before the quit.
  ComScope com;
  auto made = read_shortcut(shortcut);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(fs::path(made.value().program), fs::path(widen(QORVA_WINDOWS_EXE).value()));
  EXPECT_EQ(0u, count(R"({"failure":)")) << "the program misused the engine";
}

}  // namespace
}  // namespace qv::shell::win32
