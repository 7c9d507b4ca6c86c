// A small fixed pool of worker threads for commands that run off the UI thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::shell {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();  // stop()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // After stop() a task is dropped (destroyed unrun) as it is posted. What a task
  // throws is reported on stderr; its thread goes on with the next.
  void post(std::function<void()> task);

  // Drops the tasks not started yet, waits for those running, and joins the
  // threads. Idempotent; not from a task of this pool.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qv::shell
