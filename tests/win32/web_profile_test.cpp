// The web view's profile in the local application data folder, the small state files
// in the roaming one, and the profile of earlier builds moved over once.
#include <windows.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "markers.h"
#include "shell/app_data_dir.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/web_profile.h"
#include "support/program_on_fake_runtime.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;
using test::ProgramOnFakeRuntime;

constexpr char kIdentifier[] = "com.mirtalo.messenger";

std::string json_string(const fs::path& path) {
  const std::string text = narrow(path.wstring()).value_or("");
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST(WebProfile, IsTheIdentifiersWebviewFolderInLocalAppData) {
  // The older folder API names the same folder; it is an independent witness.
  wchar_t legacy[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, legacy),
            S_OK);
  EXPECT_EQ(local_app_data(), fs::path(legacy));
  EXPECT_EQ(web_profile_dir_for(kIdentifier), fs::path(legacy) / kIdentifier / L"webview");
}

TEST(WebProfile, MovesTheOldProfileOnlyWhenThereIsNoNewOne) {
  const fs::path root = fs::temp_directory_path() / L"qv-web-profile";
  struct Case {
    const char* name;
    bool old_exists;
    bool new_exists;
    bool moved;
  } cases[] = {
      {"old only", true, false, true},
      {"both", true, true, false},
      {"new only", false, true, false},
      {"neither", false, false, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    const fs::path old = root / L"roaming" / L"webview";
    const fs::path profile = root / L"local" / L"com.mirtalo.messenger" / L"webview";
    if (c.old_exists) {
      fs::create_directories(old / L"EBWebView");
      std::ofstream(old / L"EBWebView" / L"Cookies") << "antigua";
    }
    if (c.new_exists) fs::create_directories(profile);
    EXPECT_EQ(c.moved, move_old_profile(old, profile)) << c.name;
    EXPECT_EQ(c.old_exists && !c.moved, fs::exists(old)) << c.name;
    EXPECT_EQ(c.moved, fs::exists(profile / L"EBWebView" / L"Cookies")) << c.name;
    EXPECT_EQ(c.new_exists || c.moved, fs::exists(profile)) << c.name;
  }
  // Where the new folder cannot be made, the old one stays whole.
  fs::remove_all(root);
  const fs::path old = root / L"roaming" / L"webview";
  fs::create_directories(old);
  std::ofstream(root / L"local") << "no es una carpeta";
  EXPECT_FALSE(move_old_profile(old, root / L"local" / L"webview"));
  EXPECT_TRUE(fs::exists(old));
  fs::remove_all(root);
}

class WebProfileOnFakeRuntime : public ProgramOnFakeRuntime {
 protected:
  void SetUp() override {
    ProgramOnFakeRuntime::SetUp();
    auto local = local_app_data();
    auto roaming = app_data_dir_for(kIdentifier);
    ASSERT_TRUE(local && roaming);
    profile_ = *local / kIdentifier / L"webview";
    roaming_ = *roaming;
    fs::remove_all(profile_);
    fs::remove_all(roaming_);
  }

  // The folder the program handed the engine, once the connection page's call is
  // answered (the set-up step, which writes the markers, has run by then).
  std::string started_with() {
    const std::string reply = R"({"call":"PostWebMessageAsString")";
    if (!wait_for([&] { return count(reply) >= 1; })) return "(no answer)";
    const std::string key = R"("user_data_folder":)";
    for (auto& line : lines()) {
      if (line.find(R"({"call":"CreateWebViewEnvironmentWithOptionsInternal")") == 0) {
        auto at = line.find(key);
        return line.substr(at + key.size(), line.find(",\"options\"") - at - key.size());
      }
    }
    return "(no environment)";
  }

  fs::path profile_;
  fs::path roaming_;
};

TEST_F(WebProfileOnFakeRuntime, KeepsTheProfileInLocalAndTheStateFilesInRoaming) {
  ASSERT_TRUE(start());
  EXPECT_EQ(json_string(profile_), started_with());
  EXPECT_TRUE(fs::is_directory(profile_ / L"EBWebView"));
  EXPECT_FALSE(fs::exists(roaming_ / L"webview"));
  EXPECT_TRUE(fs::exists(roaming_ / kAutostartDefaultMarker));
  EXPECT_FALSE(fs::exists(profile_.parent_path() / kAutostartDefaultMarker));
}

TEST_F(WebProfileOnFakeRuntime, MovesAnEarlierBuildsProfileFromRoamingBeforeTheEngineStarts) {
  fs::create_directories(roaming_ / L"webview" / L"EBWebView");
  std::ofstream(roaming_ / L"webview" / L"EBWebView" / L"Cookies") << "sesión iniciada";
  ASSERT_TRUE(start());
  EXPECT_EQ(json_string(profile_), started_with());
  EXPECT_FALSE(fs::exists(roaming_ / L"webview"));
  std::ifstream moved(profile_ / L"EBWebView" / L"Cookies");
  std::string text((std::istreambuf_iterator<char>(moved)), {});
  EXPECT_EQ("sesión iniciada", text);
}

}  // namespace
}  // namespace qv::shell::win32
