// Pages that ask for a new window get none of the program's own: a web or mail link
// that the user asked for goes to the user's browser when the window's page may
// open links. A page opening windows on its own gets nothing.
#include <string>

#include "shell/access.h"
#include "shell/win32/os/co_string.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/page_rules.h"
#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

void WebWindow::new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  BOOL asked = FALSE;
  if (FAILED(args->get_IsUserInitiated(&asked)) || !asked) return;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) return;
  std::string address = narrow(take_co_string(uri)).value_or("");
  if (!opens_outside(address)) return;
  // The engine does not name the frame that asks: only the window's page counts.
  if (!shell_.config().access.admits(kOpenLinksCommand, label_, page_address())) return;
  (void)shell_.link_opener().open(address);
}

}  // namespace qv::shell::win32
