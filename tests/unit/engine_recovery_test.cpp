/*
 * Tests EngineRecovery, which answers each failure with a wait, or with nullopt to give up. Waits
 * grow through 250, 1000 and 4000 ms while failures come close together; a long enough gap or
 * reset() starts the series again. failed() is given the time, so the tests run without sleeping.
 */
#include "shell/engine_recovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qv::shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Case {
  const char* name;
  std::vector<long> failures_at_ms;           // one after another
  std::vector<std::optional<long>> waits_ms;  // what each failure answers
  bool reset_before_last = false;
};

TEST(EngineRecovery, WaitsLongerEachTimeAndGivesUpAfterThreeCloseTogether) {
  // A gap of 60000 ms starts afresh (61400 - 1400), while 59999 still counts as close.
  const std::vector<Case> cases = {
      {"one failure", {0}, {250}},
      {"growing waits", {0, 300, 1400}, {250, 1000, 4000}},
      {"the fourth close together gives up", {0, 300, 1400, 5500}, {250, 1000, 4000, std::nullopt}},
      {"and stays given up", {0, 1, 2, 3, 4}, {250, 1000, 4000, std::nullopt, std::nullopt}},
      {"a healthy minute starts afresh", {0, 300, 1400, 61400}, {250, 1000, 4000, 250}},
      {"just under a minute still counts", {0, 59999}, {250, 1000}},
      {"health after giving up starts afresh",
       {0, 1, 2, 3, 60003},
       {250, 1000, 4000, std::nullopt, 250}},
      {"the user's retry starts afresh", {0, 1, 2, 3}, {250, 1000, 4000, 250}, true},
  };
  for (const Case& c : cases) {
    EngineRecovery recovery;
    const auto start = EngineRecovery::Clock::time_point{} + seconds(1000);
    for (size_t i = 0; i < c.failures_at_ms.size(); ++i) {
      // The reset falls between the third and fourth failures, so the fourth answers 250 instead
      // of giving up.
      if (c.reset_before_last && i + 1 == c.failures_at_ms.size()) recovery.reset();
      auto wait = recovery.failed(start + milliseconds(c.failures_at_ms[i]));
      std::optional<long> got;
      if (wait) got = static_cast<long>(wait->count());
      EXPECT_EQ(c.waits_ms[i], got) << c.name << ", failure " << i + 1;
    }
  }
}

TEST(EngineRecovery, TakesItsFiguresFromThePolicy) {
  EngineRecovery recovery(RecoveryPolicy{{milliseconds(10)}, milliseconds(100)});
  const auto t = EngineRecovery::Clock::time_point{};
  EXPECT_EQ(milliseconds(10), recovery.failed(t));
  // The policy has one wait, so a second failure within 100 ms already gives up.
  EXPECT_EQ(std::nullopt, recovery.failed(t + milliseconds(99)));
  // 199 - 99 = 100 reaches the limit: the series restarts and count() is back at 1.
  EXPECT_EQ(milliseconds(10), recovery.failed(t + milliseconds(199)));
  EXPECT_EQ(1u, recovery.count());
}

}  // namespace
}  // namespace qv::shell
