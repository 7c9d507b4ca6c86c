// Test-hook builds only: a control channel on the session bus for end-to-end tests.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/widget_census.h"

namespace qv::shell::gtk {

class GtkShell;

class TestHooks {
 public:
  explicit TestHooks(GtkShell& shell);
  ~TestHooks();
  TestHooks(const TestHooks&) = delete;
  TestHooks& operator=(const TestHooks&) = delete;

  // Owning the bus name tells the tests that the set-up step has finished.
  void announce_ready();
  // Reports a context menu the engine is about to show in that view (JSON items).
  void context_menu(WebKitWebView* view, const std::string& items);

  GtkShell& shell() { return shell_; }
  const WidgetCensus& census() const { return census_; }

 private:
  GtkShell& shell_;
  WidgetCensus census_;  // from before the first window
  GDBusConnection* bus_ = nullptr;
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint context_menu_signal_ = 0;
  gulong context_menu_hook_ = 0;
  gulong menu_hook_ = 0;
};

}  // namespace qv::shell::gtk
