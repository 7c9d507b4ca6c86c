// The built program's whole start-up under Wine against the fake web view runtime,
// found through its registration: the window and its web view, the connection page
// served, the page's qv_app_info call answered, a call from another site refused,
// the tray, and quitting from the tray with the geometry stored and the Start-menu
// shortcut made; and, with no runtime that serves, the error box that says why.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_data_dir.h"
#include "shell/win32/notifications/start_menu_shortcut.h"
#include "shell/win32/os/com.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"
#include "support/fake_runtime_registration.h"
#include "support/program_process.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

class ProgramOnFakeRuntime : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / (L"qv-startup-" + std::to_wstring(GetCurrentProcessId()) +
                                           L"-" + std::to_wstring(GetTickCount64()));
    fs::create_directories(folder_);
    log_ = folder_ / L"calls.jsonl";
    script_ = folder_ / L"page.txt";
    ASSERT_TRUE(test::register_fake_runtime());
    SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_LOG", log_.c_str());
    SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_SCRIPT", script_.c_str());
    changes_ = FindFirstChangeNotificationW(
        folder_.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    ASSERT_NE(changes_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (HasFailure()) {
      for (auto& line : lines()) std::printf("recorded: %s\n", line.c_str());
    }
    program_.end();
    if (changes_ != INVALID_HANDLE_VALUE) FindCloseChangeNotification(changes_);
    SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_SCRIPT", nullptr);
    SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_LOG", nullptr);
    test::unregister_fake_runtime();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  bool start() { return program_.start(); }

  // The record's whole lines: the program may be writing the last one.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream file(log_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      out.push_back(text.substr(start, end - start));
    }
    return out;
  }
  size_t count(const std::string& part) const {
    size_t n = 0;
    for (auto& line : lines()) n += line.find(part) != std::string::npos;
    return n;
  }

  // Waits for the record to hold what done looks for, woken by each change to the
  // folder; false when the program ends first or timeout_ms passes.
  bool wait_for(const std::function<bool()>& done, DWORD timeout_ms = 30000) {
    const ULONGLONG until = GetTickCount64() + timeout_ms;
    while (!done()) {
      ULONGLONG now = GetTickCount64();
      if (now >= until) return false;
      HANDLE handles[] = {changes_, program_.handle()};
      DWORD woke = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(until - now));
      if (woke == WAIT_OBJECT_0) {
        FindNextChangeNotification(changes_);
      } else {
        return done();
      }
    }
    return true;
  }

  HWND window_of(const wchar_t* name) const { return program_.window_of(name); }

  fs::path folder_;
  fs::path log_;
  fs::path script_;
  HANDLE changes_ = INVALID_HANDLE_VALUE;
  test::ProgramProcess program_;
};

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
  EXPECT_EQ(program_.wait(30000), std::optional<DWORD>(0));
  EXPECT_TRUE(fs::exists(*data / ".window-state.json"));
  // Made at start, off the UI thread, long before the quit.
  ComScope com;
  auto made = read_shortcut(shortcut);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(fs::path(made.value().program), fs::path(widen(QORVA_WINDOWS_EXE).value()));
  EXPECT_EQ(0u, count(R"({"failure":)")) << "the program misused the engine";
}

// A runtime that cannot serve, with nobody reading the program's standard error (as
// when it is started from the desktop or at logon): the reason in an error box, the
// program's end with code 1 once the box is closed.
class ProgramWithoutAUsableRuntime : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / (L"qv-no-runtime-" + std::to_wstring(GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(GetTickCount64()));
    fs::create_directories(root_);
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  }
  void TearDown() override {
    test::unregister_fake_runtime();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
};

enum class Client { StandIn, None, WithoutEntry };

TEST_F(ProgramWithoutAUsableRuntime, SaysWhyInABoxAndWhatToInstall) {
  const std::wstring install =
      L". Instale Microsoft Edge WebView2 Runtime, que se descarga en "
      L"https://developer.microsoft.com/microsoft-edge/webview2/";
  struct Case {
    const char* name;
    const wchar_t* version;  // of the registered version folder; none registered without
    Client client;
    std::wstring begins;
    std::wstring names;
    bool hint;
  };
  const std::wstring program =
      L"no se pudo iniciar Qorva Messenger: no se pudo crear la ventana "
      L"principal: no se encontró el componente de vista web del sistema (";
  const Case cases[] = {
      {"none installed", nullptr, Client::StandIn, program,
       L"no está instalado para este usuario ni para el equipo)", true},
      {"too old", L"110.0.1587.41", Client::StandIn, program,
       L", se necesita la 111.0.1661.34 o posterior)", true},
      {"its client missing", L"143.0.3650.58", Client::None, program,
       L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll)", true},
      {"its client without the entry point", L"143.0.3650.58", Client::WithoutEntry,
       L"no se pudo iniciar el motor de páginas: el componente de vista web del sistema no tiene "
       L"la función CreateWebViewEnvironmentWithOptionsInternal (",
       L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll)", false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::unregister_fake_runtime();
    if (c.version != nullptr) {
      const fs::path folder = root_ / std::to_wstring(index++) / c.version;
      const fs::path dll = folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
      fs::create_directories(dll.parent_path());
      if (c.client == Client::StandIn) {
        fs::copy_file(test::fake_runtime_folder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
                      dll);
      } else if (c.client == Client::WithoutEntry) {
        fs::copy_file(widen(QV_FAKE_CLIENT_WITHOUT_ENTRY_DLL).value(), dll);
      }
      ASSERT_TRUE(test::register_runtime_folder(folder.wstring()));
    }

    test::ProgramProcess program;
    ASSERT_TRUE(program.start(test::ProgramProcess::Streams::None));
    HWND box = program.wait_for_first_input_wait(L"#32770", L"Qorva Messenger", 30000);
    ASSERT_NE(box, nullptr) << "no error box; the program ended with "
                            << program.wait(0).value_or(STILL_ACTIVE);
    // A message box's text is its static control.
    const std::wstring text = test::dialog_item_text(box, 0xFFFF);
    const std::string shown = narrow(text).value_or("(ilegible)");
    EXPECT_EQ(text.rfind(c.begins, 0), 0u) << shown;
    EXPECT_NE(text.find(c.names), std::wstring::npos) << shown;
    if (c.hint) {
      EXPECT_TRUE(text.ends_with(install)) << shown;
    } else {
      EXPECT_EQ(text.find(L"WebView2 Runtime"), std::wstring::npos) << shown;
    }
    // Until it is closed, the program waits.
    EXPECT_EQ(program.wait(0), std::nullopt);
    PostMessageW(box, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.wait(30000), std::optional<DWORD>(1));
  }
}

}  // namespace
}  // namespace qv::shell::win32
