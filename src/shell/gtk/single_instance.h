// One instance per user login: a lock file held with flock and a Unix socket for
// the hand-off, both in a private runtime folder.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/handoff_message.h"
#include "shell/result.h"

namespace qv::shell::gtk {

class SingleInstance {
 public:
  ~SingleInstance();

  enum class Outcome { Primary, HandedOver, Unreachable };

  // Takes the lock, or, when it is held, hands args over to the running instance.
  // The second-launch path waits up to 40 x 25 ms for the instance to be
  // reachable and up to 10 s for it to take the hand-off.
  static Result<Outcome> acquire(const std::string& identifier,
                                 const std::vector<std::string>& args,
                                 std::unique_ptr<SingleInstance>& primary);

  // Starts accepting hand-offs on the main loop.
  Result<void> listen(std::function<void(Handoff)> on_handoff);
  void release();

 private:
  SingleInstance() = default;

  std::string dir_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  GSocketService* service_ = nullptr;
  std::function<void(Handoff)> on_handoff_;
};

// The runtime folder for the lock: created 0700 and checked to be ours.
Result<std::string> runtime_folder(const std::string& identifier);

}  // namespace qv::shell::gtk
