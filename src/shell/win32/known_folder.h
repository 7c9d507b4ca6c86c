// The user's roaming application-data folder, from the known-folder API.
#pragma once

#include <filesystem>
#include <optional>

namespace qv::shell::win32 {

std::optional<std::filesystem::path> roaming_app_data();

}  // namespace qv::shell::win32
