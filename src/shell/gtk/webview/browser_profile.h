// The web view's profile, kept in the user's folders as a browser keeps one:
// cookies, local storage, IndexedDB, cache, service workers, HSTS.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/result.h"

namespace qv::shell::gtk {

// The data manager of the profile of `identifier`; the caller owns the reference.
Result<WebKitWebsiteDataManager*> open_browser_profile(const std::string& identifier);

// The engine writes out what it holds of the profile as its processes end, which
// they do once the views and the context are released. Watch them first (while
// they run), release, then wait: the wait runs the main context until every
// watched process is gone or `limit` has passed.
class EngineExitWait {
 public:
  EngineExitWait();
  ~EngineExitWait();
  EngineExitWait(const EngineExitWait&) = delete;
  EngineExitWait& operator=(const EngineExitWait&) = delete;

  // Returns false when the limit passed first.
  bool wait(std::chrono::milliseconds limit);

 private:
  std::vector<int> pidfds_;
};

}  // namespace qv::shell::gtk
