// A web process started at the web context's creation, for the first window's view
// to take over.
#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

// The engine starts a view's web process only at its first load, and that process
// needs about as long to start as the rest of the program's start-up. A hidden view
// loading about:blank starts one right away; the first window's view shares it
// (related to this one), and this view goes once it has.
class WarmWebProcess {
 public:
  WarmWebProcess() = default;
  WarmWebProcess(const WarmWebProcess&) = delete;
  WarmWebProcess& operator=(const WarmWebProcess&) = delete;
  ~WarmWebProcess() { release(); }

  void start(WebKitWebContext* context);
  // The view whose process the next view is to share, or null once taken.
  WebKitWebView* view() const { return view_; }
  // The process lives on in the view that took it.
  void release();

 private:
  WebKitWebView* view_ = nullptr;
};

}  // namespace qv::shell::gtk
