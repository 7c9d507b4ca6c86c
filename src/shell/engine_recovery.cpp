/*
 * Counts failures that come close together and picks the matching wait: by default 250 ms, 1 s, 4
 * s, then nothing.
 */
#include "shell/engine_recovery.h"

namespace qv::shell {

std::optional<std::chrono::milliseconds> EngineRecovery::failed(Clock::time_point now) {
  if (last_ && now - *last_ >= policy_.healthy_after) count_ = 0;
  last_ = now;
  ++count_;
  if (count_ > policy_.waits.size()) return std::nullopt;
  return policy_.waits[count_ - 1];
}

void EngineRecovery::reset() {
  count_ = 0;
  last_.reset();
}

}  // namespace qv::shell
