// The engine's context menu, without the items that would lead away from the window.
#include "shell/win32/os/co_string.h"
#include "shell/win32/webview/page_rules.h"
#include "shell/win32/webview/web_window.h"

namespace qv::shell::win32 {

using namespace webview;

void WebWindow::trim_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  Com<ICoreWebView2ContextMenuItemCollection> items;
  if (FAILED(args->get_MenuItems(items.put())) || !items) return;
  UINT32 count = 0;
  items->get_Count(&count);
  for (UINT32 i = count; i-- > 0;) {
    Com<ICoreWebView2ContextMenuItem> item;
    LPWSTR name = nullptr;
    if (FAILED(items->GetValueAtIndex(i, item.put())) || !item || FAILED(item->get_Name(&name))) {
      continue;
    }
    if (leads_away(take_co_string(name))) items->RemoveValueAtIndex(i);
  }
}

}  // namespace qv::shell::win32
