#include <gtest/gtest.h>

#include "page_zoom.h"
#include "support/files.h"

namespace qv {
namespace {

using test::TempDir;

TEST(PageZoom, StepsUpAndDownWithinLimits) {
  // From the default to each end, one step at a time.
  const std::vector<double> up = {1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 3.0};
  const std::vector<double> down = {0.9, 0.8, 0.75, 0.67, 0.5, 0.5};
  double level = 1.0;
  for (double want : up) EXPECT_DOUBLE_EQ(level = zoom_in(level), want);
  level = 1.0;
  for (double want : down) EXPECT_DOUBLE_EQ(level = zoom_out(level), want);

  // A level between steps (a hand-edited file) goes to the nearest step that way;
  // one read back a hair off a step counts as that step.
  struct Case {
    double from, in, out;
  };
  const Case cases[] = {
      {1.3, 1.5, 1.25}, {0.55, 0.67, 0.5},         {2.9, 3.0, 2.5},
      {0.5, 0.67, 0.5}, {1.1000000001, 1.25, 1.0}, {0.4, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_in(c.from), c.in) << c.from;
    EXPECT_DOUBLE_EQ(zoom_out(c.from), c.out) << c.from;
  }
}

TEST(PageZoom, FileHoldsOnlyALevelInRange) {
  struct Case {
    std::string text;
    std::optional<double> level;
  };
  const Case cases[] = {
      {"1.25", 1.25},
      {"1.25\n", 1.25},
      {" \t2\r\n", 2.0},
      {"0.5", 0.5},
      {"3", 3.0},
      {"1e0", 1.0},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"0.49", std::nullopt},
      {"3.01", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1,25", std::nullopt},
      {"1.25x", std::nullopt},
      {"1.25 1.5", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"0x1p0", std::nullopt},
      {"grande", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_zoom(c.text), c.level) << '"' << c.text << '"';
  }
  // Written as the shortest text that reads back as the same level.
  for (double level : {0.5, 0.67, 1.0, 1.1, 1.25, 3.0}) {
    EXPECT_EQ(parse_zoom(zoom_text(level)), level) << level;
  }
  EXPECT_EQ(zoom_text(1.1), "1.1\n");
  EXPECT_EQ(zoom_text(1.0), "1\n");
}

TEST(PageZoom, StoredInTheDataFolderAndReadBack) {
  TempDir dir;
  const auto folder = dir.path() / "nueva";  // made when first needed
  EXPECT_EQ(load_zoom(folder), kDefaultZoom);
  ASSERT_TRUE(store_zoom(folder, 1.75));
  EXPECT_EQ(test::read_file(folder / kZoomFile), "1.75\n");
  EXPECT_EQ(test::entries(folder), std::vector<std::string>{kZoomFile});  // no temporary left
  EXPECT_EQ(load_zoom(folder), 1.75);

  // Whatever else is there starts at the default, and is replaced by the next change.
  for (const std::string& bad :
       {std::string("9"), std::string("abc"), std::string(), std::string(100, '1')}) {
    test::write_file(folder / kZoomFile, bad);
    EXPECT_EQ(load_zoom(folder), kDefaultZoom) << bad;
  }
  ASSERT_TRUE(store_zoom(folder, 0.8));
  EXPECT_EQ(load_zoom(folder), 0.8);

  // No data folder, or one that cannot be made: a failure to report, nothing stored.
  EXPECT_EQ(load_zoom(std::nullopt), kDefaultZoom);
  EXPECT_FALSE(store_zoom(std::nullopt, 1.5));
  test::write_file(dir.path() / "archivo", "x");
  auto refused = store_zoom(dir.path() / "archivo" / "sub", 1.5);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("archivo"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace qv
