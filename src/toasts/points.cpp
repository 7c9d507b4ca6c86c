#include "toasts/points.h"

#include <cmath>
#include <limits>

namespace qv::toasts {
namespace {

std::int32_t to_pixel(double v) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // halves away from zero
  if (r <= kLow) return std::numeric_limits<std::int32_t>::min();
  if (r >= kHigh) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

}  // namespace

PixelPoint to_pixels(PhysicalPoint p) {
  return PixelPoint{to_pixel(p.x), to_pixel(p.y)};
}

DipPoint to_dips(PhysicalPoint p, double scale) {
  return DipPoint{p.x / scale, p.y / scale};
}

}  // namespace qv::toasts
