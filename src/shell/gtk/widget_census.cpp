#include "shell/gtk/widget_census.h"

#include <utility>

namespace qv::shell::gtk {

WidgetCensus::WidgetCensus() {
  // The class must exist for its signals to be looked up.
  gpointer widget_class = g_type_class_ref(GTK_TYPE_WIDGET);
  for (auto [hook, name] :
       {std::pair{&parent_set_, "parent-set"}, std::pair{&realize_, "realize"}}) {
    hook->signal = g_signal_lookup(name, GTK_TYPE_WIDGET);
    hook->id = g_signal_add_emission_hook(hook->signal, 0, on_widget, this, nullptr);
  }
  g_type_class_unref(widget_class);
}

WidgetCensus::~WidgetCensus() {
  for (const Hook& hook : {parent_set_, realize_}) {
    if (hook.id != 0) g_signal_remove_emission_hook(hook.signal, hook.id);
  }
  for (GObject* widget : alive_) g_object_weak_unref(widget, on_destroyed, this);
}

std::map<std::string, int> WidgetCensus::counts() const {
  std::map<std::string, int> out;
  for (GObject* widget : alive_) ++out[G_OBJECT_TYPE_NAME(widget)];
  return out;
}

gboolean WidgetCensus::on_widget(GSignalInvocationHint*, guint n_values, const GValue* values,
                                 gpointer self) {
  auto* census = static_cast<WidgetCensus*>(self);
  if (n_values < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  auto* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
  // A widget's weak references are let go when it is destroyed, even while
  // something still holds it.
  if (widget != nullptr && census->alive_.insert(widget).second) {
    g_object_weak_ref(widget, on_destroyed, census);
  }
  return TRUE;
}

void WidgetCensus::on_destroyed(gpointer self, GObject* widget) {
  static_cast<WidgetCensus*>(self)->alive_.erase(widget);
}

}  // namespace qv::shell::gtk
