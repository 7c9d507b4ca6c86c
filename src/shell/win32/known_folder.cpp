#include "known_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace qv::shell::win32 {

std::optional<std::filesystem::path> roaming_app_data() {
  wchar_t* path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(hr) && path != nullptr && *path != L'\0') folder = std::filesystem::path(path);
  // Runs on failure too: the caller owns the buffer either way, and CoTaskMemFree accepts null.
  CoTaskMemFree(path);
  return folder;
}

}  // namespace qv::shell::win32
