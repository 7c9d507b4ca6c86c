/*
 * Turns RGBA images into GTK pixbufs, each holding its own copy of the pixels, and chains the
 * usable ones into a GList in input order.
 */
#include "shell/gtk/icon_list.h"

namespace qv::shell::gtk {
namespace {

GdkPixbuf* pixbuf_from(const Image& image) {
  // Four bytes a pixel with no row padding: 16 by 16 needs exactly 1024.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                image.height, image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

GList* pixbuf_list(const std::vector<Image>& images) {
  GList* list = nullptr;
  for (const Image& image : images) {
    if (GdkPixbuf* pixbuf = pixbuf_from(image)) list = g_list_append(list, pixbuf);
  }
  return list;
}

}  // namespace qv::shell::gtk
