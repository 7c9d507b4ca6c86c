// The user's roaming application-data and downloads folders, from the known-folder API.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::shell::win32 {

std::optional<std::filesystem::path> roaming_app_data();
std::optional<std::filesystem::path> downloads_folder();
// The program's data folder: the identifier's folder in roaming application data.
std::optional<std::filesystem::path> app_data_dir_for(const std::string& identifier);

}  // namespace qv::shell::win32
