/*
 * Lets a client on the session bus inspect and drive the shell, and reports window, page, tray and
 * menu events back as signals. A call enters at method_call, which wraps the invocation in an
 * Answer and passes it to answer_call; the reply goes out at once, or later when a script has
 * finished. In the other direction, observers set on the shell and two GObject emission hooks turn
 * events into bus signals. The constructor registers the object before announce_ready asks for the
 * bus name, so a client that waits for the name finds the object in place. The destructor undoes
 * all of this while the shell still exists.
 */
#include "shell/gtk/test_hooks.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/gtk_shell.h"
#include "shell/guarded.h"

namespace qv::shell::gtk {
namespace {

constexpr const char* kName = "com.mirtalo.messenger.TestHooks";
constexpr const char* kPath = "/com/mirtalo/messenger/TestHooks";
// GDBus checks incoming arguments against this description before method_call runs, which is why
// answer_call unpacks them without testing their type. A signature changed here must change in the
// matching g_variant_get and g_variant_new calls too.
constexpr const char* kXml = R"(<node>
  <interface name="com.mirtalo.messenger.TestHooks">
    <method name="Eval"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="out"/></method>
    <method name="EvalPrivate"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="out"/></method>
    <method name="WindowInfo"><arg type="s" direction="in"/><arg type="s" direction="out"/></method>
    <method name="Windows"><arg type="as" direction="out"/></method>
    <method name="SpellChecking"><arg type="s" direction="out"/></method>
    <method name="LiveWidgets"><arg type="s" direction="out"/></method>
    <signal name="PageLoaded"><arg type="s"/><arg type="s"/></signal>
    <signal name="WindowEvent"><arg type="s"/><arg type="s"/></signal>
    <signal name="ContextMenu"><arg type="s"/><arg type="s"/></signal>
    <signal name="EngineMenu"><arg type="s"/><arg type="s"/></signal>
    <signal name="TrayHost"><arg type="s"/><arg type="s"/></signal>
  </interface>
</node>)";

// An unknown label is a normal answer, {"exists":false}, not a bus error. A state query that fails
// is reported as false or 0, so x = 0 can mean either the left edge or a position that could not
// be read.
std::string window_info(GtkShell& shell, const std::string& label) {
  auto* w = static_cast<WebWindow*>(shell.find_window(label));
  if (w == nullptr) return R"({"exists":false})";
  GtkWidget* widget = GTK_WIDGET(w->gtk_window());
  auto pos = w->outer_position();
  auto size = w->inner_size();
  const char* title = webkit_web_view_get_title(w->web_view());
  nlohmann::json info = {
      {"exists", true},
      {"visible", w->is_visible().value_or(false)},
      {"mapped", gtk_widget_get_mapped(widget) != 0},
      {"focused", w->is_focused().value_or(false)},
      {"minimized", w->is_minimized().value_or(false)},
      {"maximized", w->is_maximized().value_or(false)},
      {"x", pos ? pos.value().x : 0},
      {"y", pos ? pos.value().y : 0},
      {"width", size ? size.value().width : 0},
      {"height", size ? size.value().height : 0},
      {"urgent", gtk_window_get_urgency_hint(w->gtk_window()) != 0},
      {"url", w->url()},
      {"zoom", w->zoom()},
      {"title", title != nullptr ? title : ""},
      {"window_title",
       gtk_window_get_title(w->gtk_window()) ? gtk_window_get_title(w->gtk_window()) : ""},
  };
  // With the default handler, dump throws on text that is not valid UTF-8; here the bad bytes
  // become replacement characters and the rest of the answer survives.
  return info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string spell_checking(GtkShell& shell) {
  WebKitWebContext* context = shell.context();
  nlohmann::json languages = nlohmann::json::array();
  // WebKit returns null when there are no languages, and then the JSON array stays empty. The list
  // belongs to the context and ends with a null entry, so it is walked but not freed.
  if (const char* const* loaded = webkit_web_context_get_spell_checking_languages(context)) {
    for (; *loaded != nullptr; ++loaded) languages.push_back(*loaded);
  }
  nlohmann::json info = {
      {"enabled", webkit_web_context_get_spell_checking_enabled(context) != 0},
      {"languages", languages},
  };
  return info.dump();
}

// Tells the four spelling entries apart and folds the rest together: a Copy item, for instance,
// comes out as "other" and is recognised by its label.
const char* stock_name(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return "spelling-guess";
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return "no-guesses-found";
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return "ignore-spelling";
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return "learn-spelling";
    default:
      return "other";
  }
}

// The menu as the engine proposes it, before any handler of the program changes it.
void report_engine_menu(guint n_values, const GValue* values, gpointer data) {
  auto* hooks = static_cast<TestHooks*>(data);
  // An emission hook gets the emitting instance as value 0 and the signal's arguments after it, so
  // the view and the menu need at least two values.
  if (n_values < 2) return;
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
  auto* menu = WEBKIT_CONTEXT_MENU(g_value_get_object(&values[1]));
  nlohmann::json items = nlohmann::json::array();
  // The list belongs to the menu, so it is not freed. Items without an action or a label stay in
  // the array with an empty label, which keeps the positions equal to those in the menu.
  for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
    const char* label = nullptr;
    // The label is only reachable through the older action API.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (GtkAction* action = webkit_context_menu_item_get_action(item)) {
      label = gtk_action_get_label(action);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    items.push_back({{"stock", stock_name(webkit_context_menu_item_get_stock_action(item))},
                     {"label", label != nullptr ? label : ""}});
  }
  hooks->context_menu(view, items.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Emission hooks stay for the next emission (TRUE), whatever happened in this one.
gboolean on_context_menu(GSignalInvocationHint*, guint n_values, const GValue* values,
                         gpointer data) {
  guarded("test_hooks: menú del motor", [&] { report_engine_menu(n_values, values, data); });
  return TRUE;
}

// A method call's one answer: the handler's, or an error when the handler failed
// before it gave one, so that the caller is never left waiting.
class Answer {
 public:
  explicit Answer(GDBusMethodInvocation* invocation) : invocation_(invocation) {}
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() {
    if (invocation_ != nullptr) error(kFailed, "la orden de prueba falló");
  }

  void value(GVariant* reply) {
    // The return functions of GDBus take over the invocation, so it may be answered once.
    // Exchanging the pointer for null records that: after value() the destructor sees null and
    // sends nothing more.
    g_dbus_method_invocation_return_value(std::exchange(invocation_, nullptr), reply);
  }
  void error(const char* name, const char* text) {
    g_dbus_method_invocation_return_dbus_error(std::exchange(invocation_, nullptr), name, text);
  }

 private:
  static constexpr const char* kFailed = "com.mirtalo.messenger.TestHooks.Failed";
  GDBusMethodInvocation* invocation_;
};

// The answer comes by reference so that the script branch can move it into its callback, while the
// other branches use it and leave it with method_call. A branch that returns without answering
// makes the caller receive the Failed error as soon as the Answer is destroyed.
void answer_call(TestHooks& hooks, const char* method, GVariant* params,
                 std::unique_ptr<Answer>& answer) {
  GtkShell& shell = hooks.shell();
  // EvalPrivate shares the whole Eval path; the one difference is the script world passed at the
  // end, kShellWorldName instead of null.
  bool in_private = g_strcmp0(method, "EvalPrivate") == 0;
  if (g_strcmp0(method, "Eval") == 0 || in_private) {
    const char* label = nullptr;
    const char* script = nullptr;
    // The & in the format borrows the strings from params instead of copying them, so they must
    // not be freed and are valid only as long as params is.
    g_variant_get(params, "(&s&s)", &label, &script);
    auto* w = static_cast<WebWindow*>(shell.find_window(label));
    if (w == nullptr) {
      answer->error("com.mirtalo.messenger.TestHooks.NoWindow", label);
      return;
    }
    // Answered when the script is done; a script let go unfinished answers with an error.
    w->call_async_function(
        script,
        [later = std::shared_ptr<Answer>(std::move(answer))](Result<std::string> result) {
          // The Answer sits in a shared_ptr because that keeps the lambda copyable, which a
          // unique_ptr capture would not. When the last copy of the lambda goes without having
          // run, the Answer's destructor replies with the Failed error.
          if (result) {
            later->value(g_variant_new("(s)", result.value().c_str()));
          } else {
            later->error("com.mirtalo.messenger.TestHooks.ScriptError", result.error().c_str());
          }
        },
        in_private ? kShellWorldName : nullptr);
  } else if (g_strcmp0(method, "WindowInfo") == 0) {
    const char* label = nullptr;
    g_variant_get(params, "(&s)", &label);
    std::string info = window_info(shell, label);
    answer->value(g_variant_new("(s)", info.c_str()));
  } else if (g_strcmp0(method, "Windows") == 0) {
    // The builder lives on the stack and needs no clean-up: g_variant_new with "as" ends it and
    // takes its contents. Without windows the reply is an empty array, whose type is already fixed
    // by the init call.
    GVariantBuilder labels;
    g_variant_builder_init(&labels, G_VARIANT_TYPE("as"));
    for (Window* w : shell.windows()) g_variant_builder_add(&labels, "s", w->label().c_str());
    answer->value(g_variant_new("(as)", &labels));
  } else if (g_strcmp0(method, "LiveWidgets") == 0) {
    std::string counts = nlohmann::json(hooks.census().counts()).dump();
    answer->value(g_variant_new("(s)", counts.c_str()));
  } else if (g_strcmp0(method, "SpellChecking") == 0) {
    std::string info = spell_checking(shell);
    answer->value(g_variant_new("(s)", info.c_str()));
  }
}

void method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  // Created outside the guarded call so that it outlives a failure inside it. On return it is
  // either moved away, already used, or destroyed unanswered, which sends the Failed error.
  auto answer = std::make_unique<Answer>(invocation);
  guarded("test_hooks: método",
          [&] { answer_call(*static_cast<TestHooks*>(data), method, params, answer); });
}

// The data of the map-event hook. It is allocated when the hook is added and deleted by the hook's
// destroy function, so removing the hook frees it; both pointers are borrowed.
struct MenuWatch {
  GtkShell* shell;
  GDBusConnection* bus;
};

// A context menu of a window's web view, once it is on the screen: its items as the
// user sees them (labels with their mnemonics), each with its place on the screen.
void report_menu(const GValue* params, gpointer data) {
  auto* watch = static_cast<MenuWatch*>(data);
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  // The hook fires for every widget that gets a map-event, so other widgets are dropped early. GTK
  // shows a menu inside a popup window of its own, with the GtkMenu as that window's child.
  if (!GTK_IS_WINDOW(widget) || gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_POPUP)
    return;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child == nullptr || !GTK_IS_MENU(child)) return;
  // A web view's context menu is attached to the view, which leads back to the window's label. A
  // submenu is attached to its menu item instead, matches no view and is left out.
  GtkWidget* owner = gtk_menu_get_attach_widget(GTK_MENU(child));
  std::string label;
  for (Window* w : watch->shell->windows()) {
    if (GTK_WIDGET(static_cast<WebWindow*>(w)->web_view()) == owner) label = w->label();
  }
  if (label.empty()) return;
  int origin_x = 0, origin_y = 0;
  // Screen places are the sum of two offsets: the popup's origin on the root window and the item's
  // corner inside the popup. With the popup at (300, 200) and an item at (1, 28), the report says
  // x 301, y 228.
  gdk_window_get_origin(gtk_widget_get_window(widget), &origin_x, &origin_y);
  nlohmann::json items = nlohmann::json::array();
  GList* children = gtk_container_get_children(GTK_CONTAINER(child));
  for (GList* l = children; l != nullptr; l = l->next) {
    auto* item = GTK_WIDGET(l->data);
    // Hidden items take no room on the screen, so they are skipped and the reported items are
    // those the user can see.
    if (!gtk_widget_get_visible(item)) continue;
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(item, widget, 0, 0, &x, &y);
    GtkAllocation box{};
    gtk_widget_get_allocation(item, &box);
    const char* text =
        GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
    items.push_back({{"label", text != nullptr ? text : ""},
                     {"separator", GTK_IS_SEPARATOR_MENU_ITEM(item) != 0},
                     {"sensitive", gtk_widget_is_sensitive(item) != 0},
                     {"x", origin_x + x},
                     {"y", origin_y + y},
                     {"width", box.width},
                     {"height", box.height}});
  }
  // gtk_container_get_children returns a new list whose widgets still belong to the menu, so only
  // the list cells are freed.
  g_list_free(children);
  std::string json = items.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  g_dbus_connection_emit_signal(watch->bus, nullptr, kPath, kName, "ContextMenu",
                                g_variant_new("(ss)", label.c_str(), json.c_str()), nullptr);
}

gboolean on_widget_mapped(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  guarded("test_hooks: menú en pantalla", [&] { report_menu(params, data); });
  return TRUE;
}

}  // namespace

TestHooks::TestHooks(GtkShell& shell) : shell_(shell) {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Without a session bus the constructor stops here: no observers or hooks are set and the ids
  // stay 0, which context_menu, announce_ready and the destructor allow for.
  if (bus_ == nullptr) return;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {method_call, nullptr, nullptr, {}};
  object_id_ = g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &vtable, this,
                                                 nullptr, nullptr);
  // The registration holds its own reference to the interface description, so the parsed node can
  // be released at once.
  g_dbus_node_info_unref(node);
  // The observers capture the bare connection without taking a reference. They must therefore be
  // cleared before the destructor drops bus_.
  GDBusConnection* bus = bus_;
  shell_.observe_event = [bus](const std::string& label, const std::string& kind) {
    g_dbus_connection_emit_signal(bus, nullptr, kPath, kName, "WindowEvent",
                                  g_variant_new("(ss)", label.c_str(), kind.c_str()), nullptr);
  };
  shell_.observe_load = [bus](const std::string& label, const std::string& url) {
    g_dbus_connection_emit_signal(bus, nullptr, kPath, kName, "PageLoaded",
                                  g_variant_new("(ss)", label.c_str(), url.c_str()), nullptr);
  };
  shell_.observe_tray_host = [bus](const std::string& tray_id, bool shown) {
    g_dbus_connection_emit_signal(
        bus, nullptr, kPath, kName, "TrayHost",
        g_variant_new("(ss)", tray_id.c_str(), shown ? "shown" : "absent"), nullptr);
  };
  // A type's signals exist once its class does, which may be before the first view.
  gpointer view_class = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  context_menu_signal_ = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
  g_type_class_unref(view_class);
  // The hook carries this as its data, so it has to be removed before the object goes. Removal
  // needs the signal id as well as the hook id, hence both are kept.
  context_menu_hook_ =
      g_signal_add_emission_hook(context_menu_signal_, 0, on_context_menu, this, nullptr);
  // After the map, so the menu's keyboard and pointer grab is in place as well.
  menu_hook_ = g_signal_add_emission_hook(
      g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, on_widget_mapped,
      new MenuWatch{&shell_, bus_}, [](gpointer data) { delete static_cast<MenuWatch*>(data); });
}

// Finds the window by comparing view pointers; a view that belongs to none of the shell's windows
// produces no signal.
void TestHooks::context_menu(WebKitWebView* view, const std::string& items) {
  if (bus_ == nullptr) return;
  for (Window* w : shell_.windows()) {
    if (static_cast<WebWindow*>(w)->web_view() != view) continue;
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, kName, "EngineMenu",
                                  g_variant_new("(ss)", w->label().c_str(), items.c_str()),
                                  nullptr);
  }
}

void TestHooks::announce_ready() {
  if (bus_ == nullptr) return;
  name_id_ = g_bus_own_name_on_connection(bus_, kName, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                          nullptr, nullptr, nullptr);
}

// What can still call in goes first: the emission hooks, then the observers. The bus name and the
// object follow, and the connection is released last because the steps before it use it.
TestHooks::~TestHooks() {
  if (context_menu_hook_ != 0)
    g_signal_remove_emission_hook(context_menu_signal_, context_menu_hook_);
  if (menu_hook_ != 0) {
    g_signal_remove_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), menu_hook_);
  }
  shell_.observe_event = nullptr;
  shell_.observe_load = nullptr;
  shell_.observe_tray_host = nullptr;
  if (name_id_ != 0) g_bus_unown_name(name_id_);
  if (bus_ != nullptr) {
    if (object_id_ != 0) g_dbus_connection_unregister_object(bus_, object_id_);
    g_object_unref(bus_);
  }
}

}  // namespace qv::shell::gtk
