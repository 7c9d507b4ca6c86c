// One instance per logon session: a named mutex in the session's local namespace
// keyed by the identifier, and a named pipe for the hand-off, open to the same
// user only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/result.h"

namespace qv::shell::win32 {

struct Handoff {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Outcome { Primary, HandedOver, Unreachable };

  // Takes the lock, or, when it is held, hands args and the working directory to
  // the running instance: waits up to 40 x 25 ms for it to be reachable, lets it
  // take the foreground, and waits up to 10 s for it to take the hand-off.
  static Result<Outcome> acquire(const std::string& identifier,
                                 const std::vector<std::string>& args,
                                 std::unique_ptr<SingleInstance>& primary);

  // Starts accepting hand-offs on a thread of its own; each one is passed to
  // post (which must hand it to the UI thread) and acknowledged once posted.
  Result<void> listen(std::function<void(Handoff)> post);
  // Stops accepting and gives the lock up. Also done by the destructor.
  void release();

 private:
  SingleInstance() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv::shell::win32
