#include "shell/gtk/webview/context_menu.h"

#include <string>

#include "shell/gtk/gtk_shell.h"
#include "shell/guarded.h"
#include "shell/page_address.h"

#include "config.h"

namespace qv::shell::gtk {
namespace {

constexpr const char* kOpenHere = "_Abrir enlace";
constexpr const char* kOpenInBrowser = "Abrir enlace en el _navegador";

struct MenuOwner {
  WebWindow* window;
  GtkShell* shell;
};

enum class LinkKind { Own, External, Other };

// As the bridge tells them apart: web links on a server host are the web
// application's own, other web and mail links are other sites'.
LinkKind kind_of(const char* uri) {
  auto address = uri != nullptr ? parse_page_address(uri) : std::nullopt;
  if (!address) return LinkKind::Other;
  if (address->scheme == "mailto") return LinkKind::External;
  if (address->scheme != "https" && address->scheme != "http") return LinkKind::Other;
  bool own = address->host == QORVA_PRIMARY_HOST || address->host == QORVA_SECONDARY_HOST;
  return own ? LinkKind::Own : LinkKind::External;
}

// Items that would open a second window, which the program never does.
bool opens_a_window(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return true;
    default:
      return false;
  }
}

// No separator at either end, nor two in a row.
void tidy_separators(WebKitContextMenu* menu) {
  bool after_item = false;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && !after_item) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    after_item = !separator;
  }
  g_list_free(items);
  if (WebKitContextMenuItem* last = webkit_context_menu_last(menu);
      last != nullptr && webkit_context_menu_item_is_separator(last)) {
    webkit_context_menu_remove(menu, last);
  }
}

void open_link(GSimpleAction*, GVariant* parameter, gpointer data) {
  guarded("context_menu: abrir enlace", [&] {
    auto* owner = static_cast<MenuOwner*>(data);
    const char* uri = g_variant_get_string(parameter, nullptr);
    if (kind_of(uri) == LinkKind::Own) {
      webkit_web_view_load_uri(owner->window->web_view(), uri);
    } else {
      (void)owner->shell->link_opener().open(uri);
    }
  });
}

WebKitContextMenuItem* open_item(MenuOwner* owner, const char* uri, const char* label) {
  GSimpleAction* action = g_simple_action_new("abrir-enlace", G_VARIANT_TYPE_STRING);
  g_signal_connect(action, "activate", G_CALLBACK(open_link), owner);
  WebKitContextMenuItem* item =
      webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, g_variant_new_string(uri));
  g_object_unref(action);
  return item;
}

// The engine's menu made to follow the link rules; whether nothing is left to show.
gboolean follow_rules(WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data) {
  auto* owner = static_cast<MenuOwner*>(data);
  bool link = webkit_hit_test_result_context_is_link(hit) != 0;
  const char* uri = link ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  LinkKind kind = link ? kind_of(uri) : LinkKind::Other;
  // Another site's link opens as a click on it would: in the user's browser, and only
  // from pages the rules let send links there.
  const char* open_label = nullptr;
  if (kind == LinkKind::Own) {
    open_label = kOpenHere;
  } else if (kind == LinkKind::External &&
             owner->shell->config().access.admits(kOpenLinksCommand, owner->window->label(),
                                                  owner->window->page_address())) {
    open_label = kOpenInBrowser;
  }

  int position = -1, index = 0;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l != nullptr; l = l->next, ++index) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    bool drop =
        opens_a_window(action) || action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK ||
        (action == WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK && kind != LinkKind::Own);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK && position < 0) position = index;
    if (drop) {
      webkit_context_menu_remove(menu, item);
      --index;
    }
  }
  g_list_free(items);
  if (open_label != nullptr) {
    webkit_context_menu_insert(menu, open_item(owner, uri, open_label),
                               position < 0 ? 0 : position);
  }
  tidy_separators(menu);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// A menu that could not be put right is not shown: the engine's own has items the
// program never offers.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer data) {
  return guarded("context_menu: menú", TRUE, [&] { return follow_rules(menu, hit, data); });
}

}  // namespace

void follow_link_rules_in_menus(WebWindow& window, GtkShell& shell) {
  g_signal_connect_data(
      window.web_view(), "context-menu", G_CALLBACK(on_context_menu),
      new MenuOwner{&window, &shell},
      [](gpointer data, GClosure*) { delete static_cast<MenuOwner*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace qv::shell::gtk
