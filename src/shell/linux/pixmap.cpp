#include "shell/linux/pixmap.h"

namespace qv::shell {

std::string argb32_network_order(const Image& image) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != pixels * 4) return {};
  std::string out(pixels * 4, '\0');
  for (std::size_t i = 0; i < pixels; ++i) {
    out[i * 4 + 0] = static_cast<char>(image.rgba[i * 4 + 3]);
    out[i * 4 + 1] = static_cast<char>(image.rgba[i * 4 + 0]);
    out[i * 4 + 2] = static_cast<char>(image.rgba[i * 4 + 1]);
    out[i * 4 + 3] = static_cast<char>(image.rgba[i * 4 + 2]);
  }
  return out;
}

}  // namespace qv::shell
