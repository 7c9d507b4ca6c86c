#include "shell/app_data_dir.h"

#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"

namespace qv::shell {

std::optional<std::filesystem::path> app_data_dir_for(const std::string& identifier) {
  auto base = win32::roaming_app_data();
  auto name = win32::widen(identifier);
  if (!base || !name || name->empty()) return std::nullopt;
  return *base / *name;
}

}  // namespace qv::shell
