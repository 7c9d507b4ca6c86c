// One picture drawn for several sizes: each image is made for its own size, so
// whoever shows the picture takes the one meant for the size it draws at instead
// of scaling a single image.
#pragma once

#include <vector>

#include "shell/image.h"

namespace qv::shell {

// The image to draw at `size` pixels: the narrowest at least that wide, else the
// widest. Null when there is none.
const Image* image_for_size(const std::vector<Image>& images, int size);

}  // namespace qv::shell
