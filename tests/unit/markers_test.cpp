/*
 * Tests first_time, which tells whether a one-time action is still due and records the answer in a
 * marker file inside the data folder. The first call returns true and writes "1"; later calls find
 * the marker and return false.
 */
#include "markers.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/files.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(FirstTime, TrueOnceThenTheMarkerHoldsOne) {
  TempDir dir;
  // Neither level exists yet, so first_time has to make the folders before it can write.
  const auto data = dir.path() / "share" / "com.mirtalo.messenger";
  EXPECT_TRUE(first_time(data, kAutostartDefaultMarker));
  EXPECT_EQ(read_file(data / kAutostartDefaultMarker), "1");
  EXPECT_FALSE(first_time(data, kAutostartDefaultMarker));
  EXPECT_FALSE(first_time(data, kAutostartDefaultMarker));

  // Each marker stands alone.
  EXPECT_TRUE(first_time(data, kTrayHintMarker));
  EXPECT_FALSE(first_time(data, kTrayHintMarker));
}

TEST(FirstTime, AnyOtherEntryOfThatNameCounts) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  } cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + "-gone", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto marker = dir.path() / kTrayHintMarker;
    c.make(marker);
    EXPECT_FALSE(first_time(dir.path(), kTrayHintMarker));
    // The link itself counts as the marker and is not followed: writing through it would have
    // created its target.
    EXPECT_FALSE(fs::exists(fs::path(marker.string() + "-gone")));
  }
}

// What a write killed half-way leaves is no marker: the action is still due.
TEST(FirstTime, AFileCountsOnlyWhenItHoldsOne) {
  // The content must be exactly "1"; even a final line break makes the action due again.
  for (const char* content : {"", "0", "11", "1\n", "anything"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(content)));
    TempDir dir;
    const auto marker = dir.path() / kAutostartDefaultMarker;
    write_file(marker, content);
    EXPECT_TRUE(first_time(dir.path(), kAutostartDefaultMarker));
    EXPECT_EQ(read_file(marker), "1");
    EXPECT_FALSE(first_time(dir.path(), kAutostartDefaultMarker));
    // The marker is alone in the folder, with no temporary file beside it.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kAutostartDefaultMarker});
  }
}

TEST(FirstTime, UnwritableMarkerIsTrueEveryTime) {
  TempDir dir;
  const auto not_a_folder = dir.path() / "data";
  // A file where the folder should be makes the write fail. The answer is then true each time, so
  // the action repeats rather than being lost.
  std::ofstream(not_a_folder) << "x";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(first_time(not_a_folder, kAutostartDefaultMarker));
  EXPECT_EQ(read_file(not_a_folder), "x");
}

TEST(FirstTime, NoDataFolderIsFalse) {
  // With no folder to record anything in, the answer is false, unlike the failed write above.
  EXPECT_FALSE(first_time(std::nullopt, kAutostartDefaultMarker));
}

}  // namespace
}  // namespace qv
