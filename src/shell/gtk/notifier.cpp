/*
 * Talks to the session bus's notification server without blocking the UI thread on its replies.
 * Start-up subscribes to the server's signals and asks for its capabilities; until that answer or
 * an error arrives, notify() only queues, because the answer decides whether the body is escaped
 * and whether a click action is offered. The id in each reply goes into a set, and the signal
 * handler checks that set to tell the program's own notifications from others. Pending calls share
 * one cancellable, which the destructor cancels.
 */
#include "shell/gtk/notifier.h"

#include "shell/guarded.h"

namespace qv::shell::gtk {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;
// A server that never reports closing its notifications cannot make the id list grow without end.
constexpr std::size_t kMaxRemembered = 256;

// The reply of a call, or none; none also when the notifier has gone meanwhile
// (then data must not be touched).
GVariant* finish_call(GObject* source, GAsyncResult* result, bool& cancelled) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Cancellation is told apart from other failures because only then may the notifier be gone; a
  // time-out or a server error just gives a null reply.
  cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  return reply;
}

}  // namespace

// Works in one pass over the input, so the ampersands it writes are not escaped again: "a<b"
// becomes "a&lt;b", and text that already reads "&lt;" becomes "&amp;lt;" and is shown as typed.
std::string escape_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

DbusNotifier::DbusNotifier(std::string app_name, std::string desktop_entry,
                           std::function<void()> on_click)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      on_click_(std::move(on_click)),
      cancel_(g_cancellable_new()) {}

DbusNotifier::~DbusNotifier() {
  // Calls in flight still complete after this, but with the cancelled error, and their callbacks
  // then return before they use the pointer to this object.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  if (bus_ != nullptr) {
    // The subscriptions carry a raw pointer to this object, so they have to end with it. An id of
    // 0 means start() never subscribed.
    if (action_signal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, action_signal_);
    if (closed_signal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, closed_signal_);
    g_object_unref(bus_);
  }
}

Result<void> DbusNotifier::start() {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) {
    // Not fatal: the program runs without notifications, and each one reports why.
    bus_error_ = error != nullptr ? error->message : "sin bus de sesión";
    if (error != nullptr) g_error_free(error);
    return {};
  }
  auto on_signal = [](GDBusConnection*, const char*, const char*, const char*, const char* member,
                      GVariant* params, gpointer self) {
    guarded("notifier: señal del servidor",
            [&] { static_cast<DbusNotifier*>(self)->on_signal(member, params); });
  };
  // Each signal's subscription id is written through the pointer into its member, for the
  // destructor to undo.
  for (auto [member, id] : {std::pair{"ActionInvoked", &action_signal_},
                            std::pair{"NotificationClosed", &closed_signal_}}) {
    *id = g_dbus_connection_signal_subscribe(bus_, kName, kName, member, kPath, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  }
  // Asked once, in the background; the UI thread never waits for the server.
  g_dbus_connection_call(
      bus_, kName, kPath, kName, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        bool cancelled = false;
        GVariant* reply = finish_call(source, result, cancelled);
        if (cancelled) return;
        auto* self = static_cast<DbusNotifier*>(data);
        // Set on an error or a time-out too: the queue is then sent as plain text without actions,
        // instead of waiting for good.
        self->caps_known_ = true;
        if (reply != nullptr) {
          GVariantIter* caps = nullptr;
          g_variant_get(reply, "(as)", &caps);
          const char* cap = nullptr;
          // "&s" lends a pointer into the reply, so the strings must be compared before the reply
          // is released below.
          while (g_variant_iter_next(caps, "&s", &cap)) {
            if (g_strcmp0(cap, "body-markup") == 0) self->body_markup_ = true;
            if (g_strcmp0(cap, "actions") == 0) self->actions_ = true;
          }
          g_variant_iter_free(caps);
          g_variant_unref(reply);
        }
        guarded("notifier: notificaciones en espera", [self] {
          // The queue is emptied before the first send, and its entries go out in the order they
          // came in.
          for (auto& [title, body] : std::exchange(self->waiting_, {})) self->send(title, body);
        });
      },
      this);
  return {};
}

Result<void> DbusNotifier::notify(const std::string& title, const std::string& body) {
  if (bus_ == nullptr) return fail("no se pudo crear la notificación: " + bus_error_);
  // D-Bus strings must be valid UTF-8. With the length given, the check also refuses an embedded
  // NUL, which would otherwise cut the text short at c_str().
  if (!g_utf8_validate(title.c_str(), static_cast<gssize>(title.size()), nullptr) ||
      !g_utf8_validate(body.c_str(), static_cast<gssize>(body.size()), nullptr)) {
    return fail("no se pudo crear la notificación: texto no válido");
  }
  if (!caps_known_) {
    waiting_.emplace_back(title, body);
    return {};
  }
  send(title, body);
  return {};
}

void DbusNotifier::send(const std::string& title, const std::string& body) {
  // Only the body can be read as markup, so the title goes out as it is. Escaping for a server
  // without markup would show the entities literally.
  std::string shown = body_markup_ ? escape_markup(body) : body;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // The default action is what a click on the notification runs; only a server
  // that does actions gets one.
  if (actions_ && on_click_) {
    // Actions travel as pairs of key and label; the key is what on_signal() compares, and the
    // label is left empty.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "");
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));
  // The 0 asks for a new notification rather than replacing one, and -1 leaves the display time to
  // the server. Building the tuple consumes both builders, so neither is cleared here.
  GVariant* params = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, desktop_entry_.c_str(),
                                   title.c_str(), shown.c_str(), &actions, &hints, -1);
  // Queued and shown in the background; the server's own failures are not ours.
  g_dbus_connection_call(
      bus_, kName, kPath, kName, "Notify", params, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, cancel_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        bool cancelled = false;
        GVariant* reply = finish_call(source, result, cancelled);
        if (cancelled || reply == nullptr) return;
        auto* self = static_cast<DbusNotifier*>(data);
        std::uint32_t id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        guarded("notifier: notificación mostrada", [self, id] {
          self->shown_.insert(id);
          // At the 257th id the lowest number is dropped, as the set is ordered by value; a later
          // click on that notification is ignored.
          if (self->shown_.size() > kMaxRemembered) self->shown_.erase(self->shown_.begin());
        });
      },
      this);
}

void DbusNotifier::on_signal(const char* member, GVariant* params) {
  // The type is checked first because g_variant_get needs a format that matches the value.
  if (g_strcmp0(member, "ActionInvoked") == 0 &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    // The server's signals cover every program's notifications, so an id not in the set is passed
    // over.
    if (shown_.count(id) != 0 && g_strcmp0(action, "default") == 0 && on_click_) on_click_();
  } else if (g_strcmp0(member, "NotificationClosed") == 0 &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t id = 0, reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    shown_.erase(id);
  }
}

}  // namespace qv::shell::gtk
