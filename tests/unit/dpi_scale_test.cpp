/*
 * Checks two conversions against tables: a DPI becomes a scale relative to 96, and a length times
 * that scale becomes whole physical pixels.
 */
#include "shell/win32/dpi_scale.h"

#include <gtest/gtest.h>

namespace qv::shell::win32 {
namespace {

TEST(DpiScale, ScaleOfDpi) {
  struct Row {
    unsigned dpi;
    double scale;
  };
  // A DPI of 0 gives 1.0, not 0.
  for (const Row& row : {Row{0, 1.0}, Row{96, 1.0}, Row{120, 1.25}, Row{144, 1.5}, Row{168, 1.75},
                         Row{192, 2.0}, Row{288, 3.0}}) {
    EXPECT_DOUBLE_EQ(row.scale, scale_of_dpi(row.dpi)) << row.dpi;
  }
}

TEST(DpiScale, PhysicalPixels) {
  struct Row {
    double dips;
    double scale;
    int pixels;
  };
  // Halves round away from zero: 441 x 1.5 = 661.5 gives 662, and -3 x 1.5 = -4.5 gives -5.
  for (const Row& row :
       {Row{340, 1.0, 340}, Row{340, 1.5, 510}, Row{112, 1.5, 168}, Row{112, 1.25, 140},
        Row{441, 1.5, 662}, Row{-3, 1.5, -5}, Row{440, 1.75, 770}}) {
    EXPECT_EQ(row.pixels, physical_pixels(row.dips, row.scale)) << row.dips << " x " << row.scale;
  }
}

}  // namespace
}  // namespace qv::shell::win32
