/*
 * Checks the arithmetic that places toast cards: how many fit, where each slot lies, and how
 * positions become whole pixels or device-independent units. Work areas are given in physical
 * pixels together with a scale. The cases include missing, empty and non-finite areas, for which
 * the functions must still return usable values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "toasts/placement.h"

namespace qv::toasts {
namespace {

constexpr auto kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr auto kMin32 = std::numeric_limits<std::int32_t>::min();

// A slot takes 120 units times the scale, and the result is rounded down but is at least 1. At
// scale 1.25, 1032 / 150 = 6.88 gives 6. NaN also gives 1, a quotient too large for the type gives
// its maximum, and no work area gives 5.
TEST(ToastPlacement, LargestNumberOfCards) {
  const double nan = std::nan("");
  const std::pair<std::optional<WorkArea>, std::uint64_t> cases[] = {
      {std::nullopt, 5},
      {WorkArea{0, 0, 1920, 1040, 1.0}, 8},
      {WorkArea{0, 0, 1920, 1032, 1.25}, 6},
      {WorkArea{0, 0, 1920, 240, 1.0}, 2},
      {WorkArea{0, 0, 1920, 239.9, 1.0}, 1},
      {WorkArea{0, 0, 1920, 100, 1.0}, 1},  // lower than one slot
      {WorkArea{0, 0, 1920, 149, 1.25}, 1},
      {WorkArea{0, 0, 1920, 0, 1.0}, 1},
      {WorkArea{0, 0, 1920, -500, 1.0}, 1},
      {WorkArea{0, 0, 1920, nan, 1.0}, 1},
      {WorkArea{0, 0, 1920, 0, 0.0}, 1},  // 0/0
      {WorkArea{0, 0, 1920, 1040, 0.0}, std::numeric_limits<std::uint64_t>::max()},
      {WorkArea{0, 0, 1920, 1e300, 1.0}, std::numeric_limits<std::uint64_t>::max()},
      {WorkArea{0, 0, 1920, 120.0 * 4294967296.0, 1.0}, 4294967296u},
  };
  for (const auto& [area, n] : cases) {
    EXPECT_EQ(max_cards(area), n) << (area ? area->height : -1) << " at "
                                  << (area ? area->scale : 0);
  }
}

// Slots are counted from the bottom right: x = left + width - 348 * scale, y = top + height - 120
// * scale * (slot + 1). For slot 5 at 1.25 that is 1920 - 435 = 1485 and 1032 - 900 = 132.
// Positions above the area are not clamped.
TEST(ToastPlacement, SlotPositions) {
  struct Case {
    WorkArea area;
    std::size_t slot;
    PixelPoint at;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1040, 1.0}, 0, {1572, 920}},
      {{0, 0, 1920, 1040, 1.0}, 1, {1572, 800}},
      {{0, 0, 1920, 1040, 1.0}, 7, {1572, 80}},
      {{0, 0, 1920, 1032, 1.25}, 0, {1485, 882}},
      {{0, 0, 1920, 1032, 1.25}, 5, {1485, 132}},
      {{1920, 24, 2560, 1416, 2.0}, 0, {3784, 1200}},  // a second monitor to the right
      {{-1280, 0, 1280, 1000, 1.0}, 0, {-348, 880}},
      {{0, 0, 1000, 100, 1.5}, 0, {478, -80}},
      {{0, 0, 1920, 1040, 1.0625}, 0, {1550, 913}},  // (1550.25, 912.5)
      {{0, 0, 1920, 1040, 1.0}, 100, {1572, -11080}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_pixels(slot_position(c.area, c.slot)), c.at) << c.slot << " at " << c.area.scale;
  }
}

// Values beyond 32 bits stop at the nearest limit and NaN becomes 0, because converting either
// directly to an integer is undefined behaviour.
TEST(ToastPlacement, RoundingHalvesAwayFromZeroAndClamping) {
  const double nan = std::nan("");
  const std::pair<PhysicalPoint, PixelPoint> cases[] = {
      {{0.5, -0.5}, {1, -1}},
      {{2.5, -2.5}, {3, -3}},
      {{1.4999, -1.4999}, {1, -1}},
      {{477.75, 882.25}, {478, 882}},
      {{2147483647.4, -2147483648.4}, {kMax32, kMin32}},
      {{3e9, -3e9}, {kMax32, kMin32}},
      {{1e300, -1e300}, {kMax32, kMin32}},
      {{nan, 7}, {0, 7}},
  };
  for (const auto& [p, px] : cases) EXPECT_EQ(to_pixels(p), px) << p.x << "," << p.y;
}

// The pixel position is divided by the scale: (1485, 882) at 1.25 becomes (1188, 705.6). Without a
// work area every slot gets the same fixed point.
TEST(ToastPlacement, CreationPositionInDeviceIndependentPixels) {
  const std::tuple<std::optional<WorkArea>, std::size_t, DipPoint> cases[] = {
      {std::nullopt, 0, {100, 100}},
      {std::nullopt, 4, {100, 100}},
      {WorkArea{0, 0, 1920, 1040, 1.0}, 0, {1572, 920}},
      {WorkArea{0, 0, 1920, 1040, 1.0}, 1, {1572, 800}},
      {WorkArea{0, 0, 1920, 1032, 1.25}, 0, {1188, 705.6}},
      {WorkArea{1920, 24, 2560, 1416, 2.0}, 1, {1892, 480}},
  };
  for (const auto& [area, slot, at] : cases) {
    const DipPoint p = creation_position(area, slot);
    // Values such as 705.6 have no exact binary form, so they are compared with a tolerance.
    EXPECT_NEAR(p.x, at.x, 1e-9) << slot;
    EXPECT_NEAR(p.y, at.y, 1e-9) << slot;
  }
}

}  // namespace
}  // namespace qv::toasts
