// One instance of the program per user session: the first launch holds the lock and
// takes hand-offs, a later one hands its arguments over to it and ends. Each backend
// defines acquire and its own kind of instance: gtk/single_instance.cpp,
// win32/single_instance.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/handoff_message.h"
#include "shell/result.h"

namespace qv::shell {

class SingleInstance {
 public:
  enum class Outcome { Primary, HandedOver, Unreachable };

  virtual ~SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock, or, when it is held, hands args and the working directory over to
  // the running instance: waits up to 40 x 25 ms for it to be reachable, lets it take
  // the foreground, and waits up to 10 s for it to take the hand-off.
  static Result<Outcome> acquire(const std::string& identifier,
                                 const std::vector<std::string>& args,
                                 std::unique_ptr<SingleInstance>& primary);

  // Starts accepting hand-offs. GTK passes each one on the main loop; Windows on a
  // thread of its own, so there on_handoff must hand it to the UI thread.
  virtual Result<void> listen(std::function<void(Handoff)> on_handoff) = 0;
  // Stops accepting and gives the lock up. Also done by the destructor.
  virtual void release() = 0;

 protected:
  SingleInstance() = default;
};

}  // namespace qv::shell
