// The built program under Wine against the fake runtime: a page's download goes to
// the user's Downloads folder, never over a file already there.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_on_fake_runtime.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;
using test::ProgramOnFakeRuntime;

// Runs the built program on the fake runtime, scripts a page's download and checks the files in
// the real Downloads folder. The script is written before the program starts, and the files are
// read only after the log shows the download completed.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProgramDownloads : public ProgramOnFakeRuntime {
 protected:
  void SetUp() override {
    ProgramOnFakeRuntime::SetUp();
    PWSTR known = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known)));
    downloads_ = known;
    CoTaskMemFree(known);
    fs::create_directories(downloads_);
    // Process id and tick count keep the name apart from the user's own files, since TearDown
    // deletes by this stem.
    stem_ =
        "informe-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  }
  void TearDown() override {
    ProgramOnFakeRuntime::TearDown();
    std::error_code ignored;
    // Both the file placed beforehand and the one the download is expected to make.
    for (const char* suffix : {".pdf", " (2).pdf"})
      fs::remove(downloads_ / (stem_ + suffix), ignored);
  }

  fs::path downloads_;
  std::string stem_;
};

TEST_F(ProgramDownloads, ADownloadTakesANewNameWhenTheFolderHasItsOwn) {
  const fs::path earlier = downloads_ / (stem_ + ".pdf");
  std::ofstream(earlier, std::ios::binary) << "anterior";
  const std::string uri = "https://files.example.test/docs/" + stem_ + ".pdf";
  script("download " + uri + " application/pdf\n");
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] { return count(R"("event":"DownloadCompleted")") == 1; }))
      << "the download did not end";
  EXPECT_EQ(read(earlier), "anterior");
  // The expected content is the address itself, which tells the downloaded file from the earlier
  // one.
  EXPECT_EQ(read(downloads_ / (stem_ + " (2).pdf")), uri);
  EXPECT_EQ(count(R"(","cancel":false,"handled":true})"), 1u);
}

}  // namespace
}  // namespace qv::shell::win32
