// The Windows shell's web-view windows through the Shell and Window interfaces,
// started as the program starts it: without a runtime creating one fails with the
// loader's reason; with the stand-in client (which never answers) the native window
// is there at once, the environment is started once for every window with our
// options, and the window's geometry, visibility, close and destroy work on it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "shell/win32/os/co_string.h"
#include "shell/win32/os/com_handler.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/web_window.h"
#include "stand_in/client/client.h"
#include "webview_abi.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// A fixed-version runtime folder named by the environment for the life of the fixture.
class RuntimeFolder : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              (L"qv-window-runtime-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               widen(testing::UnitTest::GetInstance()->current_test_info()->name()).value());
    fs::create_directories(folder_);
    ASSERT_TRUE(SetEnvironmentVariableW(kVariable, folder_.c_str()));
  }
  void TearDown() override {
    SetEnvironmentVariableW(kVariable, nullptr);
    // A client the loader keeps loaded stays behind.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path install_client() {
    auto dll = folder_ / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    fs::create_directories(dll.parent_path());
    fs::copy_file(widen(QV_FAKE_CLIENT_DLL).value(), dll);
    return dll;
  }

  fs::path folder_;
};

WindowOptions main_options() {
  WindowOptions options;
  options.label = "main";
  options.url = "qorva://localhost/index.html";
  options.title = "Prueba de ventana";
  options.width = 400;
  options.height = 300;
  options.visible = false;
  return options;
}

TEST_F(RuntimeFolder, WithoutARuntimeNoWindowIsMade) {
  auto builder = make_builder();
  std::string failure;
  std::size_t windows = 99;
  builder->set_setup([&](Shell& shell) -> Result<void> {
    auto made = shell.create_window(main_options());
    if (!made) failure = made.error();
    windows = shell.windows().size();
    shell.exit(0);
    return {};
  });
  ShellConfig config;
  config.identifier = "qv.test.window-none";
  auto ran = builder->run(std::move(config));
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(failure.rfind("no se encontró el componente de vista web del sistema", 0), 0u)
      << failure;
  EXPECT_EQ(windows, 0u);
}

TEST_F(RuntimeFolder, WindowsAreNativeAtOnceAndShareOneEnvironmentStartedWithOurOptions) {
  const fs::path dll = install_client();
  auto builder = make_builder();
  std::vector<WindowEventKind> events;
  bool keep_open = true;
  builder->set_window_event_hook([&](Shell&, WindowEvent& event) {
    if (event.window.label() != "main") return;
    events.push_back(event.kind);
    if (event.kind == WindowEventKind::CloseRequested && keep_open) event.prevent_close();
  });
  std::vector<std::string> problems;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) problems.push_back(what);
  };
  bool finished = false;
  builder->set_setup([&](Shell& shell) -> Result<void> {
    auto made = shell.create_window(main_options());
    if (!made) return fail(made.error());
    Window* w = made.value();
    check(shell.find_window("main") == w, "find_window");
    check(!shell.create_window(main_options()), "a second window with the same label");

    auto* own = dynamic_cast<WebWindow*>(w);
    check(own != nullptr && IsWindow(own->hwnd()), "native window");
    wchar_t title[64] = {};
    if (own != nullptr) GetWindowTextW(own->hwnd(), title, 64);
    check(std::wstring(title) == L"Prueba de ventana", "title");
    check(w->url().empty(), "no address before the first load");

    const test::FakeClientCall* call = test::recorded_call(dll);
    check(call != nullptr && call->calls == 1, "one environment");
    if (call != nullptr) {
      std::wstring folder = call->user_data_folder;
      check(call->user_data_folder_given && folder.size() > 8 &&
                folder.substr(folder.size() - 8) == L"\\webview",
            "user data folder in the data folder");
      auto options = query<webview::ICoreWebView2EnvironmentOptions>(call->options);
      LPWSTR language = nullptr;
      check(options && SUCCEEDED(options->get_Language(&language)) &&
                take_co_string(language) == L"es",
            "language");
      check(static_cast<bool>(query<webview::ICoreWebView2EnvironmentOptions4>(call->options)),
            "scheme registrations");
    }
    WindowOptions second = main_options();
    second.label = "toast";
    second.transparent = true;
    second.icons = {Image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xff)},
                    Image{48, 48, std::vector<std::uint8_t>(48 * 48 * 4, 0xff)}};
    auto toast = shell.create_window(second);
    check(static_cast<bool>(toast), "second window");
    auto* toast_window = toast ? dynamic_cast<WebWindow*>(toast.value()) : nullptr;
    check(toast_window != nullptr &&
              SendMessageW(toast_window->hwnd(), WM_GETICON, ICON_BIG, 0) != 0 &&
              SendMessageW(toast_window->hwnd(), WM_GETICON, ICON_SMALL, 0) != 0,
          "the window's own icons");
    check(call != nullptr && call->calls == 1, "the environment is shared");

    check(static_cast<bool>(w->set_inner_size(640, 480)), "set_inner_size");
    auto inner = w->inner_size();
    check(inner && inner.value().width == 640 && inner.value().height == 480, "inner size");
    check(static_cast<bool>(w->set_outer_position(50, 60)), "set_outer_position");
    auto outer = w->outer_position();
    check(outer && outer.value().x == 50 && outer.value().y == 60, "outer position");
    check(!w->is_visible().value(), "hidden at first");
    (void)w->show();
    check(w->is_visible().value(), "shown");
    (void)w->hide();
    check(!w->is_visible().value(), "hidden");
    check(!w->set_inner_size(0, 10), "an empty size is refused");

    // The hook keeps the window on the first close; the second is let through.
    (void)w->close();
    shell.run_on_ui([&] {
      check(shell.find_window("main") != nullptr, "kept open by the hook");
      keep_open = false;
      (void)shell.find_window("main")->close();
      shell.run_on_ui([&] {
        check(shell.find_window("main") == nullptr, "closed");
        check(shell.windows().size() == 1, "the other window stays");
        finished = true;
        shell.exit(0);
      });
    });
    return {};
  });
  ShellConfig config;
  config.identifier = "qv.test.window";
  auto ran = builder->run(std::move(config));
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(finished);
  for (const auto& problem : problems) ADD_FAILURE() << problem;
  auto count = [&](WindowEventKind kind) { return std::count(events.begin(), events.end(), kind); };
  EXPECT_EQ(count(WindowEventKind::CloseRequested), 2);
  EXPECT_EQ(count(WindowEventKind::Destroyed), 1);
  EXPECT_GE(count(WindowEventKind::Resized), 1);
  EXPECT_GE(count(WindowEventKind::Moved), 1);
}

}  // namespace
}  // namespace qv::shell::win32
