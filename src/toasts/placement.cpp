/*
 * Computes card places as doubles and rounds only in to_pixels(), so a fractional scale adds no
 * rounding error from slot to slot. Card sizes and gaps are multiplied by the scale because the
 * work area is already in physical pixels.
 */
#include "toasts/placement.h"

#include <cmath>
#include <limits>

namespace qv::toasts {
namespace {

std::int32_t to_pixel(double v) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // halves away from zero
  // The limits are tested before the cast, which is undefined for a double outside the integer's
  // range.
  if (r <= kLow) return std::numeric_limits<std::int32_t>::min();
  if (r >= kHigh) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

}  // namespace

std::uint64_t max_cards(const std::optional<WorkArea>& area) {
  if (!area) return kCardsWithoutMonitor;
  // A height of 1040 at scale 1.5 gives 1040 / 180 = 5.77, so 5 cards.
  const double fit = std::floor(area->height / (area->scale * kSlotPitch));
  // 2^64 as a double; anything from there up saturates.
  constexpr double kBeyond = 18446744073709551616.0;
  std::uint64_t n = 0;
  if (fit >= kBeyond) {
    n = std::numeric_limits<std::uint64_t>::max();
  } else if (fit > 0) {  // negative and NaN count as none
    n = static_cast<std::uint64_t>(fit);
  }
  return n == 0 ? 1 : n;
}

Point slot_position(const WorkArea& a, std::size_t slot) {
  // On a 1920 by 1040 area at the origin with scale 1, slot 0 lands at (1572, 920) and slot 1 at
  // (1572, 800).
  const double s = a.scale;
  return Point{a.x + a.width - kCardWidth * s - kEdgeGap * s,
               a.y + a.height - (static_cast<double>(slot) + 1) * kSlotPitch * s};
}

PixelPoint to_pixels(Point p) {
  return PixelPoint{to_pixel(p.x), to_pixel(p.y)};
}

Point creation_position(const std::optional<WorkArea>& area, std::size_t slot) {
  if (!area) return Point{kPositionWithoutMonitor, kPositionWithoutMonitor};
  const Point p = slot_position(*area, slot);
  // Undoes the scale: a physical x of 1398 at scale 1.5 becomes 932.
  return Point{p.x / area->scale, p.y / area->scale};
}

}  // namespace qv::toasts
