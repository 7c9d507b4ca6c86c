// Window icons at several sizes: the list of pixbufs GTK takes, so that the window
// manager and the task switcher each find the size they draw at.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "shell/image.h"

namespace qv::shell::gtk {

// A pixbuf of each image; an image whose size and data disagree is left out.
// Free with g_list_free_full(list, g_object_unref).
GList* pixbuf_list(const std::vector<Image>& images);

}  // namespace qv::shell::gtk
