// The program's data folder, for its small state files: the identifier's folder in
// the user's data folder; none when the system gives no usable one. Implemented by
// gtk/app_data_dir.cpp ($XDG_DATA_HOME, else ~/.local/share) and
// win32/app_data_dir.cpp (roaming application data).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::shell {

std::optional<std::filesystem::path> app_data_dir_for(const std::string& identifier);

}  // namespace qv::shell
