// The program's dialogs and its windows that stay above all others (the toast
// cards). A card above a dialog would cover its buttons, so every dialog of the
// program (its own, the engine's file chooser, the print dialog) is kept above
// other windows as well, and while one is open the cards wait in the layer of
// ordinary windows, below it; they come back on top once the last dialog closes.
// Window managers stack by layer first, so this holds whichever maps first.
#pragma once

#include <gtk/gtk.h>

namespace qv::shell::gtk {

// Keeps `window` above other windows, except while a dialog of the program is open.
void keep_above_others(GtkWindow* window);

// The emission hooks that follow the program's dialogs, for the shell's lifetime.
class DialogsOnTop {
 public:
  DialogsOnTop();
  ~DialogsOnTop();
  DialogsOnTop(const DialogsOnTop&) = delete;
  DialogsOnTop& operator=(const DialogsOnTop&) = delete;

 private:
  struct Hook {
    guint signal = 0;
    gulong id = 0;
  };
  Hook realize_;
  Hook map_;
  Hook unmap_;
};

}  // namespace qv::shell::gtk
