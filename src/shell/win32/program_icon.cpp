#include "shell/program_icon.h"

#include "shell/win32/icon_image.h"

namespace qv::shell {

std::vector<Image> program_icons(std::span<const std::span<const std::uint8_t>>) {
  auto image = win32::load_resource_icon(GetModuleHandleW(nullptr), kProgramIconResource);
  if (!image) return {};
  std::vector<Image> images;
  images.push_back(std::move(image.value()));
  return images;
}

}  // namespace qv::shell
