#include "shell/win32/web_profile.h"

#include <windows.h>

#include "shell/app_data_dir.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kProfileName[] = L"webview";

}  // namespace

std::optional<fs::path> web_profile_dir_for(const std::string& identifier) {
  auto base = local_app_data();
  auto name = widen(identifier);
  if (!base || !name || name->empty()) return std::nullopt;
  fs::path profile = *base / *name / kProfileName;
  if (auto roaming = app_data_dir_for(identifier)) {
    (void)move_old_profile(*roaming / kProfileName, profile);
  }
  return profile;
}

bool move_old_profile(const fs::path& old, const fs::path& profile) {
  std::error_code error;
  if (!fs::is_directory(old, error)) return false;
  if (fs::exists(profile, error) || error) return false;
  fs::create_directories(profile.parent_path(), error);
  if (error) return false;
  // No MOVEFILE_COPY_ALLOWED: a folder is moved by renaming or not at all.
  return MoveFileExW(old.c_str(), profile.c_str(), 0) != FALSE;
}

}  // namespace qv::shell::win32
