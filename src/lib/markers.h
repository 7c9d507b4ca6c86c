// One-time actions, recorded by marker files in the application data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

inline constexpr const char* kAutostartDefaultMarker = "autostart-default";
inline constexpr const char* kTrayHintMarker = "tray-hint-shown";

// True exactly when the marker did not exist before (a file counts only when it
// holds "1"); the call then writes it, atomically. Failures to create the folder
// or the file are ignored.
bool first_time(const std::optional<std::filesystem::path>& data_dir, const std::string& name);

}  // namespace qv
