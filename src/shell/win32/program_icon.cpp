#include "shell/program_icon.h"

#include "icon_image.h"

namespace qv::shell {

std::optional<Image> program_icon(std::span<const std::uint8_t>) {
  auto image = win32::load_resource_icon(GetModuleHandleW(nullptr), kProgramIconResource);
  if (!image) return std::nullopt;
  return std::move(image.value());
}

}  // namespace qv::shell
