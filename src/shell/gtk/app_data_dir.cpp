/*
 * Asks GLib for the user's data folder and appends the identifier; nothing is created on disk
 * here.
 */
#include "shell/app_data_dir.h"

#include <glib.h>

namespace qv::shell {

std::optional<std::filesystem::path> app_data_dir_for(const std::string& identifier) {
  const char* base = g_get_user_data_dir();
  if (base == nullptr || *base == '\0' || !g_path_is_absolute(base)) return std::nullopt;
  return std::filesystem::path(base) / identifier;
}

}  // namespace qv::shell
