// What every object of one fake environment shares: the thread that created it, the
// record, and the queue the engine's own work runs from (the creating thread's
// message loop, as the real engine's callbacks do). It also catches the shell's
// misuse: calls from another thread and message loops nested in event handlers.
#pragma once

#include <windows.h>

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "call_log.h"

namespace qv::fake_runtime {

// Work for later. Move-only, as the references it holds are: a Com<T> is copied
// only by sharing its pointer on purpose.
class Task {
 public:
  Task() = default;
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, Task> && std::invocable<F&>) Task(F f)
      : held_(std::make_unique<Held<F>>(std::move(f))) {}

  void operator()() { held_->run(); }
  explicit operator bool() const { return held_ != nullptr; }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Held final : Base {
    explicit Held(F f) : f(std::move(f)) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Base> held_;
};

class Engine {
 public:
  explicit Engine(std::wstring log_path);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  CallLog& log() { return log_; }

  // A call into an interface method: recorded, and true when it comes from the
  // environment's thread; from any other thread it is recorded as a failure and
  // the method returns RPC_E_WRONG_THREAD.
  bool enter(const char* method, std::string_view fields = {});

  // Runs task later from the creating thread's message loop.
  void post(Task task);

  // Calls a handler the shell gave, as event name. A probe posted just before runs
  // only if something dispatches messages while the handler is still running: a
  // nested message loop, recorded as a failure.
  void invoke(const std::string& event, const std::function<void()>& call);

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void probe(unsigned serial);

  CallLog log_;
  DWORD thread_;
  HWND window_ = nullptr;
  struct Running {
    unsigned serial;
    std::string event;
  };
  std::vector<Running> running_;
  unsigned next_serial_ = 0;
};

}  // namespace qv::fake_runtime
