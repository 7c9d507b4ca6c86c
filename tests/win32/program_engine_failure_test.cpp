// The built program when its engine keeps failing: a few new attempts with growing
// waits, then a notice in the window with a button to try again, the tray still
// there; and when the runtime is gone, the message box and the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include <string>
#include <vector>

#include "support/program_on_fake_runtime.h"

namespace qv::test {
namespace {

class EngineFailures : public ProgramOnFakeRuntime {
 protected:
  // The "ms" field of each recorded line that starts with prefix.
  std::vector<long long> times_of(const std::string& prefix) const {
    std::vector<long long> out;
    for (auto& line : lines()) {
      size_t at = line.find("\"ms\":");
      if (line.rfind(prefix, 0) == 0 && at != std::string::npos) {
        out.push_back(std::stoll(line.substr(at + 5)));
      }
    }
    return out;
  }
  bool noticed() const { return errors().find("se muestra el aviso") != std::string::npos; }
  HWND notice() const {
    HWND main = window_of(L"QorvaWebViewWindow");
    return main != nullptr ? FindWindowExW(main, nullptr, L"QorvaEngineNotice", nullptr) : nullptr;
  }
  std::wstring text_of(HWND window) const {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
  }
  // The notice as the user sees it, then its button pressed.
  void expect_notice_and_try_again() {
    HWND shown = notice();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_EQ(L"No se pudo mostrar Qorva Messenger",
              text_of(FindWindowExW(shown, nullptr, L"Static", nullptr)));
    HWND retry = FindWindowExW(shown, nullptr, L"Button", L"Reintentar");
    ASSERT_NE(retry, nullptr);
    EXPECT_NE(window_of(L"QorvaNotifyIcon"), nullptr) << "the tray went";
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process_.hProcess, 0)) << "the program ended";
    PostMessageW(shown, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(retry), BN_CLICKED),
                 reinterpret_cast<LPARAM>(retry));
  }

  const std::string environment_ = R"({"call":"CreateWebViewEnvironmentWithOptionsInternal")";
  const std::string failed_ = R"({"event":"ProcessFailed")";
  const std::string start_page_ =
      R"({"event":"WebResourceResponse","uri":"qorva://localhost/index.html")";
};

TEST_F(EngineFailures, BrowserFailuresRestartThreeTimesWithGrowingWaitsThenTheNoticeTriesAgain) {
  std::ofstream(script_) << "process-failed browser 5\n";
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] { return noticed(); }, 20000)) << "no notice";
  // The first environment and three more; the fourth failure gave up.
  EXPECT_EQ(4u, count(failed_));
  EXPECT_EQ(4u, count(environment_));
  auto failures = times_of(failed_);
  auto environments = times_of(environment_);
  ASSERT_EQ(4u, environments.size());
  ASSERT_GE(failures.size(), 3u);
  const long long waits[] = {250, 1000, 4000};
  for (size_t i = 0; i < 3; ++i) {
    // The timer's own granularity aside.
    EXPECT_GE(environments[i + 1] - failures[i], waits[i] - 20) << "wait " << i + 1;
  }
  EXPECT_GT(environments[3] - failures[2], environments[2] - failures[1]);
  EXPECT_GT(environments[2] - failures[1], environments[1] - failures[0]);

  expect_notice_and_try_again();
  // A fresh environment (its page fails once more, which counts afresh: one wait),
  // then the start page.
  ASSERT_TRUE(wait_for([&] { return count(environment_) >= 6 && count(start_page_) >= 6; }))
      << "trying again brought no start page";
  EXPECT_EQ(nullptr, notice());
  EXPECT_EQ(0u, count(R"({"failure":)")) << "the program misused the engine";
}

TEST_F(EngineFailures, PageFailuresReloadThreeTimesThenTheNoticeTriesAgain) {
  std::ofstream(script_) << "process-failed render 5\n";
  const std::string navigate = R"({"call":"Navigate")";
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] { return noticed(); }, 20000)) << "no notice";
  EXPECT_EQ(4u, count(failed_));
  EXPECT_EQ(4u, count(navigate));  // the start page and three reloads
  EXPECT_EQ(1u, count(environment_));

  expect_notice_and_try_again();
  // The page once more, its failure counted afresh, and the page again.
  ASSERT_TRUE(wait_for([&] { return count(navigate) >= 6 && count(start_page_) >= 6; }))
      << "trying again did not load the page";
  EXPECT_EQ(nullptr, notice());
  EXPECT_EQ(1u, count(environment_));
  EXPECT_EQ(0u, count(R"({"failure":)")) << "the program misused the engine";
}

TEST_F(EngineFailures, RuntimeGoneShowsTheMessageBoxAndEnds) {
  std::ofstream(script_) << "uninstall\n";
  // Without a console, as from the Start menu: the box is the only word the user gets.
  ASSERT_TRUE(start({}, DETACHED_PROCESS));
  ASSERT_TRUE(wait_for([&] {
    return errors().find("no se pudo iniciar el motor de páginas") != std::string::npos;
  })) << "the program did not say why";
  // Answered once the program's thread runs a loop again: the box's.
  HWND tray = window_of(L"QorvaNotifyIcon");
  ASSERT_NE(tray, nullptr) << "the program ended without a word";
  DWORD_PTR ignored = 0;
  ASSERT_NE(0, SendMessageTimeoutW(tray, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored));
  HWND box = nullptr;
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", L"Qorva Messenger"); w != nullptr;
       w = FindWindowExW(nullptr, w, L"#32770", L"Qorva Messenger")) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == process_.dwProcessId) box = w;
  }
  ASSERT_NE(box, nullptr) << "no message box";
  wchar_t text[512] = L"";
  GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
  EXPECT_EQ(0, std::wstring(text).rfind(L"no se pudo iniciar el motor de páginas: ", 0)) << text;
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process_.hProcess, 10000));
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(1u, code);
}

}  // namespace
}  // namespace qv::test
