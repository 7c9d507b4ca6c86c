/*
 * Tracks whether the desktop has a tray host that can show the program's item, and calls on_change
 * when the answer changes. Watcher signals arrive in signalled, which either settles the state
 * directly or calls ask for a fresh property read, whose reply ends in answered. Both routes meet
 * in set, which drops repeats. The counter question_ ties them together: newer knowledge raises
 * it, so a reply to an older question is ignored. Signals count only between item_registered and
 * item_unregistered.
 */
#include "shell/gtk/tray/tray_host_watch.h"

#include <cstring>
#include <memory>

#include "shell/guarded.h"

namespace qv::shell::gtk {
namespace {

constexpr const char* kProperty = "IsStatusNotifierHostRegistered";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// One per property read, allocated by ask and freed in the reply callback. It keeps the value of
// question_ at the time of asking.
struct Question {
  TrayHostWatch* watch;
  unsigned number;
};

}  // namespace

TrayHostWatch::TrayHostWatch(GDBusConnection* bus, std::function<void(bool)> on_change)
    : bus_(bus), on_change_(std::move(on_change)), cancellable_(g_cancellable_new()) {
  g_object_ref(bus_);
  watcher_signals_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_signal, this, nullptr);
  // A second subscription is needed because PropertiesChanged belongs to the standard properties
  // interface, not the watcher's own. Its first argument names the interface concerned, and
  // filtering on that leaves out changes to others.
  property_signals_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcherName, kPropertiesInterface, "PropertiesChanged", kWatcherPath, kWatcherName,
      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
  // Pending reads finish after this object is gone; cancelling makes their callbacks see the
  // cancelled error and leave the watch pointer alone.
  g_cancellable_cancel(cancellable_);
  g_dbus_connection_signal_unsubscribe(bus_, watcher_signals_);
  g_dbus_connection_signal_unsubscribe(bus_, property_signals_);
  g_object_unref(cancellable_);
  g_object_unref(bus_);
}

void TrayHostWatch::item_registered() {
  registered_ = true;
  ask();
}

void TrayHostWatch::item_unregistered() {
  registered_ = false;
  // Outdates a read still under way. If question 4 is pending, the counter moves to 5 and a late
  // "yes" to 4 can't mark the item as shown again.
  ++question_;
  set(false);
}

void TrayHostWatch::on_signal(GDBusConnection*, const char*, const char*, const char*,
                              const char* member, GVariant* params, gpointer self) {
  guarded("tray_host_watch: señal del vigilante",
          [&] { static_cast<TrayHostWatch*>(self)->signalled(member, params); });
}

void TrayHostWatch::signalled(const char* member, GVariant* params) {
  // Before the watcher holds the item, its hosts do not show it; registering asks.
  if (!registered_) return;
  if (std::strcmp(member, "StatusNotifierHostRegistered") == 0) {
    ++question_;
    set(true);
  } else if (std::strcmp(member, "StatusNotifierHostUnregistered") == 0) {
    // Another host may still be there.
    ask();
  } else if (std::strcmp(member, "PropertiesChanged") == 0 &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
    GVariant* changed = g_variant_get_child_value(params, 1);
    gboolean value = FALSE;
    // The lookup also fails when the value is not a boolean, and then the invalidated names are
    // tried.
    if (g_variant_lookup(changed, kProperty, "b", &value)) {
      ++question_;
      set(value != FALSE);
    } else {
      const char** invalidated = nullptr;
      // This format allocates the array but borrows its strings from params, so g_free on the
      // array alone is right.
      g_variant_get_child(params, 2, "^a&s", &invalidated);
      for (const char** name = invalidated; name != nullptr && *name != nullptr; ++name) {
        if (std::strcmp(*name, kProperty) == 0) {
          // An invalidated property comes without its new value, so it has to be read.
          ask();
          break;
        }
      }
      g_free(invalidated);
    }
    g_variant_unref(changed);
  }
}

void TrayHostWatch::ask() {
  auto* question = new Question{this, ++question_};
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, kPropertiesInterface, "Get",
      g_variant_new("(ss)", kWatcherName, kProperty), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership first, so the question is freed on the cancelled path too.
        std::unique_ptr<Question> q(static_cast<Question*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Cancelled: the watch is gone.
        bool gone = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error != nullptr) g_error_free(error);
        if (!gone) {
          guarded("tray_host_watch: respuesta del vigilante",
                  [&] { q->watch->answered(q->number, reply); });
        }
        if (reply != nullptr) g_variant_unref(reply);
      },
      question);
}

void TrayHostWatch::answered(unsigned number, GVariant* reply) {
  if (number != question_) return;
  // A watcher that cannot say has no host to show the item.
  bool shown = false;
  if (reply != nullptr) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The property arrives as a variant that could hold another type, so it is checked before
    // being read as a boolean.
    shown = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
            g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
  }
  set(shown);
}

void TrayHostWatch::set(bool shown) {
  if (shown_ == shown) return;
  // Stored before the callback runs, so a call back into this object already meets the new state.
  shown_ = shown;
  if (on_change_) on_change_(shown);
}

}  // namespace qv::shell::gtk
