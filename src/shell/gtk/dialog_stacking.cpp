#include "shell/gtk/dialog_stacking.h"

#include <initializer_list>

namespace qv::shell::gtk {
namespace {

constexpr const char* kAboveOthers = "qv-above-others";

// A dialog belongs to a window of the program; the program's own windows, menus
// and tooltips have no such parent.
bool is_dialog(GtkWidget* widget) {
  if (!GTK_IS_WINDOW(widget)) return false;
  GtkWindow* window = GTK_WINDOW(widget);
  return gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
         gtk_window_get_transient_for(window) != nullptr;
}

// Whether a dialog other than `leaving` is on the screen.
bool dialog_open(GtkWidget* leaving) {
  bool open = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* i = toplevels; i != nullptr && !open; i = i->next) {
    auto* widget = GTK_WIDGET(i->data);
    open = widget != leaving && is_dialog(widget) && gtk_widget_get_mapped(widget);
  }
  g_list_free(toplevels);
  return open;
}

void set_others_above(bool above) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* i = toplevels; i != nullptr; i = i->next) {
    if (g_object_get_data(G_OBJECT(i->data), kAboveOthers) != nullptr) {
      gtk_window_set_keep_above(GTK_WINDOW(i->data), above);
    }
  }
  g_list_free(toplevels);
}

GtkWidget* emitter(guint n_values, const GValue* values) {
  if (n_values < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return nullptr;
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  return widget != nullptr && is_dialog(widget) ? widget : nullptr;
}

// Before the dialog is first shown, so that it maps in the layer above others.
gboolean on_realize(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
  if (GtkWidget* dialog = emitter(n_values, values)) {
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  }
  return TRUE;
}

gboolean on_map(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
  if (emitter(n_values, values) != nullptr) set_others_above(false);
  return TRUE;
}

gboolean on_unmap(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
  if (GtkWidget* dialog = emitter(n_values, values); dialog != nullptr && !dialog_open(dialog)) {
    set_others_above(true);
  }
  return TRUE;
}

}  // namespace

void keep_above_others(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), kAboveOthers, GINT_TO_POINTER(1));
  gtk_window_set_keep_above(window, !dialog_open(nullptr));
}

DialogsOnTop::DialogsOnTop() {
  // The class must exist for its signals to be looked up.
  gpointer widget_class = g_type_class_ref(GTK_TYPE_WIDGET);
  auto add = [](Hook& hook, const char* name, GSignalEmissionHook fn) {
    hook.signal = g_signal_lookup(name, GTK_TYPE_WIDGET);
    hook.id = g_signal_add_emission_hook(hook.signal, 0, fn, nullptr, nullptr);
  };
  add(realize_, "realize", on_realize);
  add(map_, "map", on_map);
  add(unmap_, "unmap", on_unmap);
  g_type_class_unref(widget_class);
}

DialogsOnTop::~DialogsOnTop() {
  for (const Hook& hook : {realize_, map_, unmap_}) {
    if (hook.id != 0) g_signal_remove_emission_hook(hook.signal, hook.id);
  }
}

}  // namespace qv::shell::gtk
