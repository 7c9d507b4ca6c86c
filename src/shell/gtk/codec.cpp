/*
 * Decodes a PNG from memory with libpng's simplified API: the header gives the size, then the
 * pixels are read as RGBA.
 */
#include "shell/codec.h"

#include <png.h>

namespace qv::shell {

Result<Image> decode_png(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    return fail(std::string("imagen PNG no válida: ") + image.message);
  }
  // Set between the two reads because the buffer size and the final read both depend on it: 4
  // bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return fail("imagen PNG no válida: " + message);
  }
  return out;
}

}  // namespace qv::shell
