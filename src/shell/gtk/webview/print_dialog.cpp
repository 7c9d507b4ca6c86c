#include "shell/gtk/webview/print_dialog.h"

#include <gtk/gtkunixprint.h>

#include "shell/guarded.h"

namespace qv::shell::gtk {
namespace {

// The settings a window's last print was made with, the next dialog's defaults.
constexpr const char* kSettingsKey = "qv-print-settings";
constexpr const char* kPageSetupKey = "qv-print-page-setup";

struct PrintAsk {
  WebKitWebView* view;  // a weak pointer: cleared when the view goes first
};

void forget_view(PrintAsk* ask) {
  if (ask->view != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(ask->view), reinterpret_cast<gpointer*>(&ask->view));
  }
  delete ask;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* ask = static_cast<PrintAsk*>(data);
  if (response == GTK_RESPONSE_OK && ask->view != nullptr) {
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unix_dialog);
    GtkPageSetup* page_setup = gtk_print_unix_dialog_get_page_setup(unix_dialog);
    g_object_set_data_full(G_OBJECT(ask->view), kSettingsKey, settings, g_object_unref);
    g_object_set_data_full(G_OBJECT(ask->view), kPageSetupKey, g_object_ref(page_setup),
                           g_object_unref);
    WebKitPrintOperation* print = webkit_print_operation_new(ask->view);
    webkit_print_operation_set_print_settings(print, settings);
    webkit_print_operation_set_page_setup(print, page_setup);
    // The operation holds itself until the engine is done with the job.
    g_signal_connect(print, "finished", G_CALLBACK(g_object_unref), nullptr);
    webkit_print_operation_print(print);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_dialog(WebKitWebView* view, gpointer parent) {
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, GTK_WINDOW(parent));
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  // What the engine lays out itself; the rest is the printer's business.
  gtk_print_unix_dialog_set_manual_capabilities(
      unix_dialog,
      static_cast<GtkPrintCapabilities>(
          GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
          GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE |
          GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
  gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, TRUE);
  if (auto* settings =
          static_cast<GtkPrintSettings*>(g_object_get_data(G_OBJECT(view), kSettingsKey)))
    gtk_print_unix_dialog_set_settings(unix_dialog, settings);
  if (auto* setup = static_cast<GtkPageSetup*>(g_object_get_data(G_OBJECT(view), kPageSetupKey)))
    gtk_print_unix_dialog_set_page_setup(unix_dialog, setup);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  auto* ask = new PrintAsk{view};
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&ask->view));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_response), ask,
      [](gpointer data, GClosure*) { forget_view(static_cast<PrintAsk*>(data)); },
      static_cast<GConnectFlags>(0));
  gtk_widget_show(dialog);
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer parent) {
  guarded("print_dialog: imprimir", [&] { show_dialog(view, parent); });
  // Handled, even when that failed: the engine shows no dialog of its own and the
  // page's print() returns.
  return TRUE;
}

}  // namespace

void print_without_waiting(WebKitWebView* view, GtkWindow* parent) {
  g_signal_connect(view, "print", G_CALLBACK(on_print), parent);
}

}  // namespace qv::shell::gtk
