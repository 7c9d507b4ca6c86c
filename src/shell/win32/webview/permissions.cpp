// The permissions pages ask for: the web application's own pages only, and the
// user is asked (permission_dialog.cpp) once per server and kind for the window's life.
#include <memory>
#include <string>

#include "shell/access.h"
#include "shell/page_address.h"
#include "shell/win32/os/co_string.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/page_rules.h"
#include "shell/win32/webview/permission_dialog.h"
#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

void WebWindow::permission(ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_PermissionKind(&kind)) || FAILED(args->get_Uri(&uri))) return;
  auto question = permission_question(kind);
  // Only the web application's own pages may ask, the window's and the frame's.
  auto page = page_address();
  auto asking = parse_page_address(narrow(take_co_string(uri)).value_or(""));
  const AccessTable& access = shell_.config().access;
  if (!question || !access.is_application_page(label_, page) ||
      !access.is_application_page(label_, asking) || asking->host != page->host) {
    return;
  }
  std::string key = page->host + "|" + question->key;
  if (auto known = permission_answers_.find(key); known != permission_answers_.end()) {
    args->put_State(known->second ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                  : COREWEBVIEW2_PERMISSION_STATE_DENY);
    return;
  }
  // The dialog comes after the handler has returned: the engine waits on the deferral.
  Com<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
  auto held = std::make_shared<Com<ICoreWebView2PermissionRequestedEventArgs>>(
      Com<ICoreWebView2PermissionRequestedEventArgs>::share(args));
  auto done = std::make_shared<Com<ICoreWebView2Deferral>>(std::move(deferral));
  std::weak_ptr<WebWindow*> alive = alive_;
  std::string host = page->host;
  std::string what = question->what;
  shell_.run_on_ui([alive, held, done, key, host, what] {
    auto self = alive.lock();
    bool allow = false;
    if (self && *self != nullptr) {
      WebWindow* w = *self;
      allow = ask_permission(w->hwnd_, w->shell_.config().product_name, host, what);
      // The dialog may have outlived its window.
      if (*self != nullptr) w->permission_answers_[key] = allow;
    }
    (*held)->put_State(allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                             : COREWEBVIEW2_PERMISSION_STATE_DENY);
    (*done)->Complete();
  });
}

}  // namespace qv::shell::win32
