/*
 * Checks a worker pool from outside, using promises and latches instead of sleeps. Tasks must run,
 * a stop must drop the queued ones but wait for the running one, and a task that throws must leave
 * its thread usable. Witness turns the destruction of a task into a count that a test can wait
 * for.
 */
#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace qv::shell {
namespace {

// Counts down when the task holding it is destroyed, run or not.
struct Witness {
  explicit Witness(std::latch& gone) : gone(gone) {}
  ~Witness() { gone.count_down(); }
  std::latch& gone;
};

TEST(WorkerPool, RunsWhatIsPosted) {
  WorkerPool pool(2);
  std::promise<int> a, b;
  pool.post([&a] { a.set_value(1); });
  pool.post([&b] { b.set_value(2); });
  EXPECT_EQ(a.get_future().get() + b.get_future().get(), 3);
}

TEST(WorkerPool, StopDropsWhatIsQueuedWaitsForWhatRunsAndDropsLaterPosts) {
  // With a single thread, the blocked first task keeps the five posted after it in the queue.
  WorkerPool pool(1);
  std::promise<void> started, release;
  std::atomic<int> ran{0};
  pool.post([&] {
    started.set_value();
    release.get_future().wait();
    ++ran;
  });
  started.get_future().wait();
  constexpr int kQueued = 5;
  std::latch dropped(kQueued);
  for (int i = 0; i < kQueued; ++i) {
    // Copies of the closure share one Witness, so each task counts down once, when its last copy
    // goes.
    pool.post([&ran, w = std::make_shared<Witness>(dropped)] { ++ran; });
  }

  std::thread stopping([&pool] { pool.stop(); });
  // The queued tasks go while the running one still holds its thread.
  dropped.wait();
  EXPECT_EQ(ran.load(), 0);
  release.set_value();
  stopping.join();
  EXPECT_EQ(ran.load(), 1);

  std::latch late(1);
  pool.post([&ran, w = std::make_shared<Witness>(late)] { ++ran; });
  // Nothing is waited for here: the refused task must already be destroyed when post returns.
  EXPECT_TRUE(late.try_wait());
  EXPECT_EQ(ran.load(), 1);
  pool.stop();
}

TEST(WorkerPool, ATaskThatThrowsIsReportedAndItsThreadGoesOn) {
  testing::internal::CaptureStderr();
  WorkerPool pool(1);
  pool.post([] { throw std::runtime_error("se rompió"); });
  pool.post([] { throw 42; });
  std::promise<void> later;
  pool.post([&later] { later.set_value(); });
  // The one thread ran both failures and then this.
  later.get_future().wait();
  pool.stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "fallo en worker_pool: tarea: se rompió\n"
            "fallo en worker_pool: tarea: excepción desconocida\n");
}

}  // namespace
}  // namespace qv::shell
