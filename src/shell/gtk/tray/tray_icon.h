// The tray icon as a StatusNotifierItem on the session bus, its menu exported
// with dbusmenu. The item waits for a watcher and registers whenever one appears,
// and follows whether a host shows it.
#pragma once

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>

#include <map>
#include <memory>
#include <string>

#include "shell/gtk/tray/tray_host_watch.h"
#include "shell/tray.h"

namespace qv::shell::gtk {

class GtkShell;

class SniTray final : public TrayIcon {
 public:
  SniTray(GtkShell& shell, TrayOptions options);
  ~SniTray() override;
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  // Exports the item and its menu; fails without a session bus or with a bad image.
  Result<void> start();

  const std::string& id() const override { return options_.id; }
  Result<void> set_images(const std::vector<Image>& images) override;
  Result<void> set_tooltip(const std::string& tooltip) override;
  Result<void> set_checked(std::string_view item_id, bool checked) override;
  std::optional<bool> is_shown_by_host() const override;

 private:
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant*, GDBusMethodInvocation*, gpointer);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GError**, gpointer);
  void register_with_watcher();
  void host_changed(bool shown);
  void try_register();
  // The watcher's answer to try_register: accepted, or to be asked again.
  void registered(bool accepted);
  GVariant* property(const std::string& name) const;
  void emit(const char* signal);
  GVariant* pixmap() const;

  GtkShell& shell_;
  TrayOptions options_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_name_;
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  guint retry_source_ = 0;
  int attempts_ = 0;
  DbusmenuServer* menu_server_ = nullptr;
  DbusmenuMenuitem* menu_root_ = nullptr;
  std::map<std::string, DbusmenuMenuitem*, std::less<>> items_;
  std::unique_ptr<TrayHostWatch> host_;
};

}  // namespace qv::shell::gtk
