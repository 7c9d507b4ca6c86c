#include "toasts/placement.h"

#include <cmath>
#include <limits>

namespace qv::toasts {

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

PhysicalPoint slot_position(const WorkArea& a, std::size_t slot) {
  const double s = a.scale;
  return PhysicalPoint{a.x + a.width - kCardWidth * s - kEdgeGap * s,
                       a.y + a.height - (static_cast<double>(slot) + 1) * kSlotPitch * s};
}

DipPoint creation_position(const std::optional<WorkArea>& area, std::size_t slot) {
  if (!area) return DipPoint{kPositionWithoutMonitor, kPositionWithoutMonitor};
  return to_dips(slot_position(*area, slot), area->scale);
}

}  // namespace qv::toasts
