/*
 * Turns a key press that reached the window into a Keystroke and offers it to the shell's
 * window-event hook, whose key_taken answer decides whether GTK carries on with the event. Each
 * watched window has its own Watch, freed with the signal connection.
 */
#include "shell/gtk/webview/unhandled_keys.h"

#include "shell/gtk/gtk_shell.h"
#include "shell/guarded.h"

namespace qv::shell::gtk {
namespace {

// Owns neither, so both must outlive the connection.
struct Watch {
  GtkShell* shell;
  WebWindow* window;
};

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  return guarded("unhandled_keys: tecla", FALSE, [&] {
    auto* watch = static_cast<Watch*>(data);
    auto key = keystroke_of(*event);
    if (!key) return FALSE;
    WindowEvent unhandled{WindowEventKind::UnhandledKey, *watch->window};
    // Points at a local: valid only during the window_event call.
    unhandled.key = &*key;
    watch->shell->window_event(*watch->window, unhandled);
    if (watch->shell->observe_event) {
      watch->shell->observe_event(
          watch->window->label(),
          "key " + describe(*key) + (unhandled.key_taken ? " taken" : " passed"));
    }
    return unhandled.key_taken ? TRUE : FALSE;
  });
}

}  // namespace

std::optional<Keystroke> keystroke_of(const GdkEventKey& event) {
  Keystroke key;
  // The default mask leaves out Caps Lock and Num Lock, which would otherwise be mixed in with
  // real modifiers.
  guint mods = event.state & gtk_accelerator_get_default_mod_mask();
  key.ctrl = (mods & GDK_CONTROL_MASK) != 0;
  key.shift = (mods & GDK_SHIFT_MASK) != 0;
  key.alt = (mods & GDK_MOD1_MASK) != 0;
  key.super = (mods & (GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK)) != 0;
  if (event.keyval >= GDK_KEY_F1 && event.keyval <= GDK_KEY_F35) {
    // F5 lies 4 above F1, plus 1 gives "F5".
    key.key = "F" + std::to_string(event.keyval - GDK_KEY_F1 + 1);
    return key;
  }
  // The keypad's keys map to what they type.
  gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(event.keyval));
  // A key with no character gives 0 and ends here too.
  if (c < 0x20 || c == 0x7f) return std::nullopt;
  // g_unichar_to_utf8 writes no terminator; the zeroed buffer supplies it.
  char text[8] = {};
  g_unichar_to_utf8(c, text);
  key.key = text;
  return key;
}

void watch_unhandled_keys(GtkShell& shell, WebWindow& window) {
  // After the window's own handling, which includes the view's: a key the page
  // used stops there and never comes this far.
  g_signal_connect_data(
      window.gtk_window(), "key-press-event", G_CALLBACK(on_key_press), new Watch{&shell, &window},
      [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }, G_CONNECT_AFTER);
}

}  // namespace qv::shell::gtk
