/*
 * Decodes PNG byte spans into images, keeping their order and leaving out those that fail to
 * decode.
 */
#include "shell/program_icon.h"

#include "shell/codec.h"

namespace qv::shell {

std::vector<Image> program_icons(std::span<const std::span<const std::uint8_t>> pngs) {
  std::vector<Image> images;
  for (auto png : pngs) {
    if (auto image = decode_png(png)) images.push_back(std::move(image.value()));
  }
  return images;
}

}  // namespace qv::shell
