#include "markers.h"

#include <fstream>
#include <system_error>

namespace qv {

bool first_time(const std::optional<std::filesystem::path>& data_dir, const std::string& name) {
  if (!data_dir) return false;
  std::error_code ec;
  std::filesystem::create_directories(*data_dir, ec);  // a failure shows up below

  const auto marker = *data_dir / name;
  // Any entry counts, a folder or a dangling link included.
  const auto type = std::filesystem::symlink_status(marker, ec).type();
  if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
    return false;
  }

  // A marker that cannot be written only means the action is taken again next time.
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << '1';
  return true;
}

}  // namespace qv
