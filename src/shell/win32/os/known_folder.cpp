/*
 * Each getter passes its folder ID to known_folder, which asks the shell for the current user's
 * path and gives none when the call fails or the path is empty.
 */
#include "shell/win32/os/known_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace qv::shell::win32 {

namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(hr) && path != nullptr && *path != L'\0') folder = std::filesystem::path(path);
  // The shell allocated the string, so it is freed here, after folder has its own copy; null is
  // allowed.
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data() {
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> local_app_data() {
  return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> downloads_folder() {
  return known_folder(FOLDERID_Downloads);
}

std::optional<std::filesystem::path> programs_folder() {
  return known_folder(FOLDERID_Programs);
}

}  // namespace qv::shell::win32
