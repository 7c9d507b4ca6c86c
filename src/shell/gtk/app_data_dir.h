// The program's data folder: the identifier's folder in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share); none when that is not an absolute path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::shell::gtk {

std::optional<std::filesystem::path> app_data_dir_for(const std::string& identifier);

}  // namespace qv::shell::gtk
