// How often a failed engine process is started again: a few times, each after a
// longer wait, then no more until the user asks. Failures close together count; a
// stretch without one clears the count. Times come in as values, so the caller's
// clock decides (and a test's table can drive it).
#pragma once

#include <chrono>
#include <optional>
#include <vector>

namespace qv::shell {

struct RecoveryPolicy {
  // The wait before each new attempt; one more failure than there are waits gives up.
  std::vector<std::chrono::milliseconds> waits{std::chrono::milliseconds(250),
                                               std::chrono::seconds(1), std::chrono::seconds(4)};
  // A failure this long after the previous one starts counting again.
  std::chrono::milliseconds healthy_after{std::chrono::seconds(60)};
};

class EngineRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  explicit EngineRecovery(RecoveryPolicy policy = {}) : policy_(std::move(policy)) {}

  // A failure at now: how long to wait before the next attempt, or nothing when it
  // is time to stop trying.
  std::optional<std::chrono::milliseconds> failed(Clock::time_point now);
  // The user asked to try again: the count starts afresh.
  void reset();

  // Failures counted so far.
  std::size_t count() const { return count_; }

 private:
  RecoveryPolicy policy_;
  std::size_t count_ = 0;
  std::optional<Clock::time_point> last_;
};

}  // namespace qv::shell
