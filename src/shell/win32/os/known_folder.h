// The user's roaming and local application-data, downloads and Start-menu Programs
// folders, from the known-folder API.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::shell::win32 {

std::optional<std::filesystem::path> roaming_app_data();
std::optional<std::filesystem::path> local_app_data();
std::optional<std::filesystem::path> downloads_folder();
std::optional<std::filesystem::path> programs_folder();

}  // namespace qv::shell::win32
