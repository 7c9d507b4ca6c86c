#include "shell/download_name.h"

namespace qv::shell {
namespace {

// Where the extension starts, or npos for none: a dot that opens the name (a
// dotfile, ".", "..") starts none.
std::size_t extension_start(std::string_view name) {
  if (name.size() <= 2 && !name.empty() && name.front() == '.') return std::string_view::npos;
  std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

std::string download_name(std::string_view suggested, const NameTaken& taken) {
  if (suggested.empty()) suggested = "descarga";
  // Only the last part: a suggestion never reaches out of the folder.
  if (std::size_t slash = suggested.rfind('/'); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string name(suggested);
  if (!taken(name)) return name;
  std::size_t dot = extension_start(suggested);
  std::string_view stem = suggested.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : suggested.substr(dot);
  for (int n = 2;; ++n) {
    name = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
    if (!taken(name)) return name;
  }
}

}  // namespace qv::shell
