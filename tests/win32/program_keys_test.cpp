// The main window's shortcuts on the built program under Wine: the stand-in runtime
// hands each key to the program as the engine does while the page has the focus,
// and what the shortcut does is read back from the window, the record and the files.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "shell/app_data_dir.h"
#include "support/program_on_fake_runtime.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

// The last message of a chord with Ctrl held: the Ctrl key let go.
constexpr char kCtrlUp[] = R"({"event":"AcceleratorKeyPressed","key":17,"kind":1,)";

struct Shortcut {
  const char* name;
  const char* keys;
};

class ProgramKeys : public test::ProgramOnFakeRuntime,
                    public testing::WithParamInterface<Shortcut> {
 protected:
  void SetUp() override {
    ProgramOnFakeRuntime::SetUp();
    auto dir = app_data_dir_for("com.mirtalo.messenger");
    ASSERT_TRUE(dir.has_value());
    data_ = *dir;
    std::error_code ignored;
    fs::remove(data_ / "page-zoom", ignored);
    fs::remove(data_ / ".window-state.json", ignored);
  }
  void TearDown() override {
    EXPECT_EQ(0u, count(R"({"failure":)")) << "the program misused the engine";
    ProgramOnFakeRuntime::TearDown();
  }
  size_t loads_of_start_page() const {
    size_t n = 0;
    for (auto& line : lines()) {
      if (line.find(R"("event":"NavigationStarting","uri":"qorva://localhost/)") !=
          std::string::npos) {
        ++n;
      }
    }
    return n;
  }
  fs::path data_;
};

TEST_P(ProgramKeys, TheShortcutDoesItsWork) {
  const std::string name = GetParam().name;
  script(GetParam().keys);
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] { return count(R"({"event":"AcceleratorKeyPressed")") >= 1; }));
  HWND main = window_of(L"QorvaWebViewWindow");
  ASSERT_NE(main, nullptr);
  if (name == "quit") {
    EXPECT_EQ(std::optional<DWORD>(0), exit_code());
    EXPECT_TRUE(fs::exists(data_ / ".window-state.json"));
    return;
  }
  ASSERT_TRUE(wait_for([&] { return count(kCtrlUp) >= 1; }));
  // The key itself was the program's, not the page's.
  EXPECT_EQ(1u, count(R"("kind":0,"handled":true})")) << name;
  if (name == "reload") {
    EXPECT_TRUE(wait_for([&] { return loads_of_start_page() >= 2; }));
  } else if (name == "zoom") {
    EXPECT_EQ(1u, count(R"({"call":"Controller.put_ZoomFactor","value":1.100000})"));
    EXPECT_TRUE(fs::exists(data_ / "page-zoom"));
  } else if (name == "tray") {
    // The hide came from a posted close, handled before the key's last message.
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process_.hProcess, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Ctrl, ProgramKeys,
                         testing::Values(Shortcut{"reload", "key R ctrl\n"},
                                         Shortcut{"zoom", "key 0xbb ctrl\n"},
                                         Shortcut{"tray", "key W ctrl\n"},
                                         Shortcut{"quit", "key Q ctrl\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::shell::win32
