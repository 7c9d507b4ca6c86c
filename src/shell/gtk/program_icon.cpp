#include "shell/program_icon.h"

#include "shell/codec.h"

namespace qv::shell {

std::optional<Image> program_icon(std::span<const std::uint8_t> png) {
  auto image = decode_png(png);
  if (!image) return std::nullopt;
  return std::move(image.value());
}

}  // namespace qv::shell
