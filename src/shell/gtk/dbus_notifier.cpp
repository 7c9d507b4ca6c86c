/*
 * Sends notifications over the session bus without waiting for the notification server. start
 * connects and asks for the server's capabilities in the background; until the answer or an error
 * arrives, notify only queues. The callback then records whether bodies are read as markup and
 * sends the queue in order, and later calls go straight to send.
 */
#include "dbus_notifier.h"

namespace qv::shell::gtk {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;

}  // namespace

std::string escape_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped again:
  // "a<b" becomes "a&lt;b".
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

DbusNotifier::DbusNotifier(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}

DbusNotifier::~DbusNotifier() {
  if (bus_ != nullptr) g_object_unref(bus_);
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
  // Asked once, in the background; the UI thread never waits for the server.
  g_object_ref(bus_);
  g_dbus_connection_call(
      bus_, kName, kPath, kName, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<DbusNotifier*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // Set on an error or timeout too; body_markup_ then stays false and bodies go out
        // unescaped.
        self->caps_known_ = true;
        if (reply != nullptr) {
          GVariantIter* caps = nullptr;
          g_variant_get(reply, "(as)", &caps);
          const char* cap = nullptr;
          while (g_variant_iter_next(caps, "&s", &cap)) {
            if (g_strcmp0(cap, "body-markup") == 0) self->body_markup_ = true;
          }
          g_variant_iter_free(caps);
          g_variant_unref(reply);
        }
        // The queue is emptied into a temporary before sending, so no entry is sent twice.
        for (auto& [title, body] : std::exchange(self->waiting_, {})) self->send(title, body);
        // Drops the reference taken before the call, which kept the connection alive until this
        // callback.
        g_object_unref(source);
      },
      this);
  return {};
}

Result<void> DbusNotifier::notify(const std::string& title, const std::string& body) {
  if (bus_ == nullptr) return fail("no se pudo crear la notificación: " + bus_error_);
  // D-Bus strings must be valid UTF-8, so bad text is refused before it is queued or packed into a
  // variant.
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
  // Only the body is escaped; the title goes out as it is.
  std::string shown = body_markup_ ? escape_markup(body) : body;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));
  // In order: 0 replaces no earlier notification, the null stands for an empty list of actions,
  // and -1 leaves the display time to the server. g_variant_new consumes the hints builder, and
  // the call takes over the floating params, so neither is freed here.
  GVariant* params = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, desktop_entry_.c_str(),
                                   title.c_str(), shown.c_str(), nullptr, &hints, -1);
  // Queued and shown in the background; the server's own failures are not ours.
  g_dbus_connection_call(bus_, kName, kPath, kName, "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
}

}  // namespace qv::shell::gtk
