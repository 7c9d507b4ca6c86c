/*
 * Puts the tray icon on the session bus as an object that hosts read and click, and keeps trying
 * to register it with the watcher. start() exports the object and the menu, takes a bus name and
 * then watches the watcher's name; from there bus callbacks drive register_with_watcher(),
 * try_register() and registered(), which pass the outcome to host_. What host_ learns comes back
 * through host_changed() to the tray's owner and the shell. Property reads are answered from
 * options_ at the time they arrive, so a setter stores its value first and signals afterwards.
 */
#include "shell/gtk/tray/tray_icon.h"

#include <unistd.h>

#include <atomic>

#include "shell/gtk/gtk_shell.h"
#include "shell/guarded.h"
#include "shell/linux/pixmap.h"

namespace qv::shell::gtk {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Twenty attempts have nineteen pauses between them, so a watcher that refuses at once is given
// about 19 x 100 ms = 1.9 s before the item gives up.
constexpr int kRegisterAttempts = 20;
constexpr guint kRegisterRetryMs = 100;

// start() registers interfaces[0], so this interface has to stay the first in the node. A property
// added here also needs a branch in property() that returns the declared type.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The element type is given because an empty array has no child to take it from.
GVariant* empty_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// Tells apart several trays of one process, whose bus names would otherwise share the same pid and
// clash.
std::atomic<int> next_item{1};

// One image that does not convert refuses the whole set, and so does an empty set: three images
// with one bad give false.
bool drawable(const std::vector<Image>& images) {
  if (images.empty()) return false;
  for (const Image& image : images) {
    if (argb32_network_order(image).empty()) return false;
  }
  return true;
}

}  // namespace

// Nothing touches the bus until start(). The shell is held by reference and has to outlive the
// tray.
SniTray::SniTray(GtkShell& shell, TrayOptions options)
    : shell_(shell), options_(std::move(options)) {}

// Also cleans up after a start() that failed half way, which is why each id and pointer is
// checked. The timer and the name watch go before host_, since their callbacks reach it through
// this object, and bus_ is released last because the steps before it still use the connection. The
// entries in items_ are not released here: they belong to the menu root.
SniTray::~SniTray() {
  if (retry_source_ != 0) g_source_remove(retry_source_);
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  host_.reset();
  if (name_id_ != 0) g_bus_unown_name(name_id_);
  if (bus_ != nullptr && object_id_ != 0) g_dbus_connection_unregister_object(bus_, object_id_);
  if (menu_server_ != nullptr) g_object_unref(menu_server_);
  if (menu_root_ != nullptr) g_object_unref(menu_root_);
  if (bus_ != nullptr) g_object_unref(bus_);
}

// Every size: the host draws the one nearest its panel's size instead of scaling one.
GVariant* SniTray::pixmap() const {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  for (const Image& image : options_.images) {
    std::string argb = argb32_network_order(image);
    if (argb.empty()) continue;
    // The bytes are copied into the variant, so argb may end with this iteration. The "@" in the
    // format below takes this ready-made array as it is, and the builder takes over its floating
    // reference.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", image.width, image.height, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// The images are checked before anything is created. A later failure returns with what exists so
// far still in the members, for the destructor to release.
Result<void> SniTray::start() {
  if (!drawable(options_.images)) return fail("imagen de la bandeja no válida");
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) {
    std::string text = error != nullptr ? error->message : "sin bus de sesión";
    if (error != nullptr) g_error_free(error);
    return fail("no se pudo crear el icono de la bandeja: " + text);
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
  // The object is exported before the name is requested and the watcher is told, so a host that
  // hears of the item finds it answering. The registration keeps its own reference to the
  // interface description, so the node can be released right after.
  object_id_ = g_dbus_connection_register_object(bus_, kItemPath, node->interfaces[0], &vtable,
                                                 this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (object_id_ == 0) {
    std::string text = error != nullptr ? error->message : "registro rechazado";
    if (error != nullptr) g_error_free(error);
    return fail("no se pudo crear el icono de la bandeja: " + text);
  }

  // The menu: dbusmenu does not flip check items itself; the program sets the mark.
  menu_root_ = dbusmenu_menuitem_new();
  // Separators get no id, no handler and no place in items_, so they can be neither activated nor
  // checked.
  for (const MenuItem& item : options_.menu) {
    DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
    if (item.kind == MenuItemKind::Separator) {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.label.c_str());
      if (item.kind == MenuItemKind::Check) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                       DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           item.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                        : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
      }
      // The entry owns this copy of the id and frees it when it ends. The shared handler reads it
      // back to tell which item was activated.
      g_object_set_data_full(G_OBJECT(entry), "qv-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* mi, guint, gpointer self) {
                         guarded("tray_icon: elemento de menú", [&] {
                           auto* tray = static_cast<SniTray*>(self);
                           const char* id =
                               static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "qv-id"));
                           if (tray->options_.on_menu && id != nullptr) {
                             tray->options_.on_menu(tray->shell_, id);
                           }
                         });
                       }),
                       this);
      // A borrowed pointer: the root keeps the entry alive once it is appended and the local
      // reference is dropped. If two items share an id, the later one replaces the earlier here,
      // and set_checked() reaches only that one.
      items_[item.id] = entry;
    }
    dbusmenu_menuitem_child_append(menu_root_, entry);
    g_object_unref(entry);
  }
  // The same path is given to hosts as the Menu property; the two have to agree for a host to find
  // the menu.
  menu_server_ = dbusmenu_server_new(kMenuPath);
  dbusmenu_server_set_root(menu_server_, menu_root_);

  // With pid 4242, the first tray is org.kde.StatusNotifierItem-4242-1 and the second ends in -2.
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
              std::to_string(next_item++);
  name_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                          nullptr, nullptr, nullptr, nullptr);
  // No watcher yet is not a failure: register as soon as one appears, and again
  // whenever one comes back.
  host_ = std::make_unique<TrayHostWatch>(bus_, [this](bool shown) { host_changed(shown); });
  // host_ has to exist by now, as both callbacks lead to it. GDBus calls one of them for the
  // present state too, so a watcher already running is registered with, and a missing one is
  // reported, without waiting for a change.
  watch_id_ = g_bus_watch_name_on_connection(
      bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer self) {
        guarded("tray_icon: vigilante presente",
                [self] { static_cast<SniTray*>(self)->register_with_watcher(); });
      },
      [](GDBusConnection*, const char*, gpointer self) {
        guarded("tray_icon: vigilante ausente",
                [self] { static_cast<SniTray*>(self)->host_->item_unregistered(); });
      },
      this, nullptr);
  return {};
}

// A watcher that appears gets the full number of attempts, whatever an earlier one used up. The
// pending retry is dropped so that it does not run beside the new attempt.
void SniTray::register_with_watcher() {
  if (retry_source_ != 0) {
    g_source_remove(retry_source_);
    retry_source_ = 0;
  }
  attempts_ = 0;
  try_register();
}

void SniTray::try_register() {
  // Counted before the call goes out, so registered() sees a number that includes the attempt it
  // is judging.
  ++attempts_;
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The reason for a failure is not kept: an error reply, a timeout and a missing watcher
        // all give a null reply and count as not accepted.
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        bool accepted = reply != nullptr;
        if (accepted) g_variant_unref(reply);
        guarded("tray_icon: registro", [&] { static_cast<SniTray*>(data)->registered(accepted); });
      },
      this);
}

void SniTray::registered(bool accepted) {
  if (accepted) {
    host_->item_registered();
    return;
  }
  // A watcher may own its name a moment before it answers: ask again, a few times.
  if (retry_source_ != 0) return;
  // Refusals 1 to 19 each schedule another attempt; the 20th reports that nobody shows the item.
  // After that, attempts resume when the watcher's name appears again.
  if (attempts_ >= kRegisterAttempts) {
    host_->item_unregistered();
    return;
  }
  retry_source_ = g_timeout_add(
      kRegisterRetryMs,
      [](gpointer p) -> gboolean {
        auto* tray = static_cast<SniTray*>(p);
        // Cleared before the attempt because this source ends on return. A leftover id would make
        // registered() skip the next retry, and register_with_watcher() would try to remove a
        // source that is gone.
        tray->retry_source_ = 0;
        guarded("tray_icon: nuevo intento de registro", [tray] { tray->try_register(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

// No value means not known yet: before start() has created host_, or while host_ has no answer.
std::optional<bool> SniTray::is_shown_by_host() const {
  if (!host_) return std::nullopt;
  return host_->shown();
}

// Either callback may be unset. The shell's observer also gets the tray's id, to know which tray
// the answer is about.
void SniTray::host_changed(bool shown) {
  if (options_.on_host_change) options_.on_host_change(shell_, shown);
  if (shell_.observe_tray_host) shell_.observe_tray_host(options_.id, shown);
}

// Broadcast without arguments, so it does not suit NewStatus, which is declared with a string.
// Before start() it does nothing, and the stored value is there when a host first reads it.
void SniTray::emit(const char* signal) {
  if (bus_ == nullptr) return;
  g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
}

// A refused set leaves the current images in place. The signal carries no image: it tells hosts to
// read IconPixmap again, so the new set has to be stored first.
Result<void> SniTray::set_images(const std::vector<Image>& images) {
  if (!drawable(images)) return fail("imagen de la bandeja no válida");
  options_.images = images;
  emit("NewIcon");
  return {};
}

Result<void> SniTray::set_tooltip(const std::string& tooltip) {
  options_.tooltip = tooltip;
  emit("NewToolTip");
  return {};
}

// Items are known only once start() has built the menu; before that every id is refused. No signal
// of the item is needed, as the menu server tells hosts about changed menu properties itself.
Result<void> SniTray::set_checked(std::string_view item_id, bool checked) {
  auto it = items_.find(item_id);
  if (it == items_.end()) return fail("elemento de menú desconocido");
  dbusmenu_menuitem_property_set_int(
      it->second, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
      checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  return {};
}

// Every declared method has no result, so an empty reply fits them all, ContextMenu and Scroll
// included. The click's coordinates are not passed on.
void SniTray::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  auto* tray = static_cast<SniTray*>(self);
  // Answered first: what the click does is no business of the host's.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  guarded("tray_icon: método del icono", [&] {
    // Activate is the primary button's click (its release); the menu is the host's
    // business through the exported menu, and the other methods get no action of ours.
    if (g_strcmp0(method, "Activate") == 0) {
      if (tray->options_.on_event)
        tray->options_.on_event(tray->shell_, TrayEventKind::PrimaryRelease);
    } else if (g_strcmp0(method, "SecondaryActivate") == 0) {
      if (tray->options_.on_event)
        tray->options_.on_event(tray->shell_, TrayEventKind::MiddleRelease);
    }
  });
}

// A property that cannot be given is the bus's error for the host, never nothing.
GVariant* SniTray::on_property(GDBusConnection*, const char*, const char*, const char*,
                               const char* name, GError** error, gpointer self) {
  GVariant* value = guarded("tray_icon: propiedad", static_cast<GVariant*>(nullptr),
                            [&] { return static_cast<SniTray*>(self)->property(name); });
  // GDBus needs an error set whenever no value is returned; property() gives null for a name it
  // does not know.
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "propiedad no disponible: %s", name);
  }
  return value;
}

// Builds a new value for each read and returns it with a floating reference, which GDBus takes
// over.
GVariant* SniTray::property(const std::string& property) const {
  if (property == "Category") return g_variant_new_string("Communications");
  if (property == "Id") return g_variant_new_string(options_.id.c_str());
  if (property == "Title") return g_variant_new_string(shell_.config().product_name.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return pixmap();
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return empty_pixmaps();
  if (property == "IconName" || property == "OverlayIconName" || property == "AttentionIconName" ||
      property == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (property == "ToolTip") {
    // The tooltip text goes in the third field, the title of the tooltip structure.
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), options_.tooltip.c_str(), "");
  }
  if (property == "ItemIsMenu") return g_variant_new_boolean(options_.menu_on_primary);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

}  // namespace qv::shell::gtk
