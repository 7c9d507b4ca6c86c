// The two kinds of pixels the cards are placed in, kept apart by type: physical
// pixels, as monitors' work areas and window moves have them, and device-independent
// pixels, as new windows are placed. Every conversion between them is here.
#pragma once

#include <cstdint>

namespace qv::toasts {

// Physical pixels, not yet whole.
struct PhysicalPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};

// Whole physical pixels, as windows are moved.
struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// Device-independent pixels: physical ones over the monitor's scale.
struct DipPoint {
  double x = 0;
  double y = 0;
  bool operator==(const DipPoint&) const = default;
};

// Whole physical pixels: halves away from zero, limited to the signed 32-bit range.
PixelPoint to_pixels(PhysicalPoint p);

DipPoint to_dips(PhysicalPoint p, double scale);

}  // namespace qv::toasts
