/*
 * Picks an image by width in a single pass.
 */
#include "shell/image_sizes.h"

namespace qv::shell {

// The result points into images. With widths 16, 32 and 48, size 24 gives 32 and size 64 gives 48.
const Image* image_for_size(const std::vector<Image>& images, int size) {
  const Image* fit = nullptr;
  const Image* widest = nullptr;
  for (const Image& image : images) {
    if (widest == nullptr || image.width > widest->width) widest = &image;
    if (image.width >= size && (fit == nullptr || image.width < fit->width)) fit = &image;
  }
  return fit != nullptr ? fit : widest;
}

}  // namespace qv::shell
