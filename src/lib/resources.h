// Files compiled into the program (pages, bridge script, access rules, images).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv::resources {

std::optional<std::span<const std::uint8_t>> find(std::string_view name);
// Every name, in the order the build listed them.
std::span<const std::string_view> names();

// Every file whose name starts with `folder` ("icons/tray/"), in the build's order.
inline std::vector<std::span<const std::uint8_t>> under(std::string_view folder) {
  std::vector<std::span<const std::uint8_t>> files;
  for (std::string_view name : names()) {
    if (name.starts_with(folder)) files.push_back(*find(name));
  }
  return files;
}

}  // namespace qv::resources
