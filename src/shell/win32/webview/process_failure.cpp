// A process of the engine that failed: the window starts again on a new browser
// process, or loads its start page again in a new page process.
#include <memory>

#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

void WebWindow::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  args->get_ProcessFailedKind(&kind);
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The environment went with its browser: this window starts again on a new one.
    // The dead controller is closed first, so its window and handlers go with it.
    if (controller_) controller_->Close();
    controller_.reset();
    environment_.reset();
    view_.reset();
    first_load_done_ = false;
    shell_.environment().reset();
    std::weak_ptr<WebWindow*> alive = alive_;
    shell_.environment().when_ready([alive](ICoreWebView2Environment* environment) {
      auto self = alive.lock();
      if (self && *self != nullptr) (*self)->attach(environment);
    });
    return;
  }
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    start_navigation();
  }
}

}  // namespace qv::shell::win32
