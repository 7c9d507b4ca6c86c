// Test-hook builds only: the widgets alive now, by type. Each widget that is given
// a parent or realized counts from then until it is destroyed, so one that never
// is (left behind by whatever held it) stays in the count for good.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <set>
#include <string>

namespace qv::shell::gtk {

class WidgetCensus {
 public:
  WidgetCensus();
  ~WidgetCensus();
  WidgetCensus(const WidgetCensus&) = delete;
  WidgetCensus& operator=(const WidgetCensus&) = delete;

  // Type name -> widgets of exactly that type counted now.
  std::map<std::string, int> counts() const;

 private:
  static gboolean on_widget(GSignalInvocationHint*, guint n_values, const GValue* values,
                            gpointer self);
  static void on_destroyed(gpointer self, GObject* widget);

  struct Hook {
    guint signal = 0;
    gulong id = 0;
  };
  Hook parent_set_;
  Hook realize_;
  std::set<GObject*> alive_;
};

}  // namespace qv::shell::gtk
