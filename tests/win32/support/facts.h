// The repository's facts file of the system web view's interfaces, compiled into the
// Windows test program ("abi-full.json").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::test::facts {

std::optional<std::span<const std::uint8_t>> find(std::string_view name);
std::span<const std::string_view> names();

}  // namespace qv::test::facts
