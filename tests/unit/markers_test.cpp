/*
 * Checks first_time, which answers whether something is happening for the first time by looking
 * for a named marker in a data folder and leaving one there. The cases cover the normal answer,
 * entries made by something else, a marker that cannot be written and no folder at all.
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
  // Neither "share" nor the folder below it exists yet, so the first call has to create both
  // before it can write the marker.
  const auto data = dir.path() / "share" / "com.mirtalo.messenger";
  EXPECT_TRUE(first_time(data, kAutostartDefaultMarker));
  EXPECT_EQ(read_file(data / kAutostartDefaultMarker), "1");
  EXPECT_FALSE(first_time(data, kAutostartDefaultMarker));
  EXPECT_FALSE(first_time(data, kAutostartDefaultMarker));

  // Each marker stands alone.
  EXPECT_TRUE(first_time(data, kTrayHintMarker));
  EXPECT_FALSE(first_time(data, kTrayHintMarker));
}

TEST(FirstTime, AnyExistingEntryOfThatNameCounts) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  } cases[] = {
      {"file with other content", [](const fs::path& p) { std::ofstream(p) << "anything"; }},
      {"empty file", [](const fs::path& p) { std::ofstream{p}; }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + "-gone", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto marker = dir.path() / kTrayHintMarker;
    c.make(marker);
    EXPECT_FALSE(first_time(dir.path(), kTrayHintMarker));
    // A write through the dangling link would create its "-gone" target, so the missing target
    // shows that the link itself counted as the entry.
    EXPECT_FALSE(fs::exists(fs::path(marker.string() + "-gone")));
  }
}

TEST(FirstTime, UnwritableMarkerIsTrueEveryTime) {
  TempDir dir;
  // A plain file stands where the folder should be, so no marker can be kept and the answer stays
  // true; the file keeps its "x".
  const auto not_a_folder = dir.path() / "data";
  std::ofstream(not_a_folder) << "x";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(first_time(not_a_folder, kAutostartDefaultMarker));
  EXPECT_EQ(read_file(not_a_folder), "x");
}

TEST(FirstTime, NoDataFolderIsFalse) {
  EXPECT_FALSE(first_time(std::nullopt, kAutostartDefaultMarker));
}

}  // namespace
}  // namespace qv
