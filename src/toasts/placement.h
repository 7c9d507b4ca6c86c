// Where toast cards go: slots stacked up from the bottom-right corner of the
// work area, in physical pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "toasts/toast_host.h"

namespace qv::toasts {

// Device-independent pixels.
inline constexpr double kCardWidth = 340;
inline constexpr double kCardHeight = 112;
inline constexpr double kEdgeGap = 8;
inline constexpr double kSlotPitch = 120;
inline constexpr std::size_t kCardsWithoutMonitor = 5;
inline constexpr double kPositionWithoutMonitor = 100;

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// How many cards fit on top of each other: at least 1; 5 without a work area.
std::uint64_t max_cards(const std::optional<WorkArea>& area);

// Top-left corner of slot j (0 at the bottom), physical pixels.
Point slot_position(const WorkArea& area, std::size_t slot);

// Whole physical pixels: halves away from zero, limited to the signed 32-bit range.
PixelPoint to_pixels(Point p);

// Where a new card in slot j is created, device-independent pixels.
Point creation_position(const std::optional<WorkArea>& area, std::size_t slot);

}  // namespace qv::toasts
