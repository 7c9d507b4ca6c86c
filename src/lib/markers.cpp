#include "markers.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/atomic_file.h"

namespace qv {
namespace {

constexpr std::string_view kMarkerContent = "1";

// A file is a marker only when complete: an older version killed mid-write left
// it empty, and that write never finished.
bool holds_marker(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return true;  // there, but not ours to read: it counts
  std::string content(std::istreambuf_iterator<char>(in), {});
  return content == kMarkerContent;
}

}  // namespace

bool first_time(const std::optional<std::filesystem::path>& data_dir, const std::string& name) {
  if (!data_dir) return false;
  std::error_code ec;
  std::filesystem::create_directories(*data_dir, ec);  // a failure shows up below

  const auto marker = *data_dir / name;
  // Any other entry counts, a folder or a dangling link included.
  const auto type = std::filesystem::symlink_status(marker, ec).type();
  if (type == std::filesystem::file_type::regular) {
    if (holds_marker(marker)) return false;
  } else if (type != std::filesystem::file_type::not_found &&
             type != std::filesystem::file_type::none) {
    return false;
  }

  // A marker that cannot be written only means the action is taken again next time.
  (void)shell::write_file_atomically(marker, std::string(kMarkerContent));
  return true;
}

}  // namespace qv
