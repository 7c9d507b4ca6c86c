// Whether a tray host shows the item: the watcher holds the item and says a host
// is registered (IsStatusNotifierHostRegistered), followed through its signals.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>

namespace qv::shell::gtk {

// Where tray items register and hosts announce themselves.
inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

class TrayHostWatch {
 public:
  // on_change: the answer changed, the first one included.
  TrayHostWatch(GDBusConnection* bus, std::function<void(bool shown)> on_change);
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  // The watcher has taken the item: ask it whether a host is there.
  void item_registered();
  // No watcher, or one that would not take the item: nobody shows it.
  void item_unregistered();

  std::optional<bool> shown() const { return shown_; }

 private:
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* member,
                        GVariant* params, gpointer self);
  void signalled(const char* member, GVariant* params);
  void ask();
  // The watcher's answer to question number `number`: its value, or none.
  void answered(unsigned number, GVariant* reply);
  void set(bool shown);

  GDBusConnection* bus_;
  std::function<void(bool)> on_change_;
  GCancellable* cancellable_;
  guint watcher_signals_ = 0;
  guint property_signals_ = 0;
  bool registered_ = false;
  std::optional<bool> shown_;
  // Only the answer to the latest question counts: a signal since makes it stale.
  unsigned question_ = 0;
};

}  // namespace qv::shell::gtk
