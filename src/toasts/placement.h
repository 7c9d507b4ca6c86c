// Where toast cards go: slots stacked up from the bottom-right corner of the
// work area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "toasts/points.h"
#include "toasts/toast_host.h"

namespace qv::toasts {

// The card window's size, device-independent pixels.
inline constexpr int kCardWidth = 340;
inline constexpr int kCardHeight = 112;
// Device-independent pixels.
inline constexpr double kEdgeGap = 8;
inline constexpr double kSlotPitch = 120;
inline constexpr std::size_t kCardsWithoutMonitor = 5;
inline constexpr double kPositionWithoutMonitor = 100;

// How many cards fit on top of each other: at least 1; 5 without a work area.
std::uint64_t max_cards(const std::optional<WorkArea>& area);

// Top-left corner of slot j (0 at the bottom).
PhysicalPoint slot_position(const WorkArea& area, std::size_t slot);

// Where a new card in slot j is created.
DipPoint creation_position(const std::optional<WorkArea>& area, std::size_t slot);

}  // namespace qv::toasts
