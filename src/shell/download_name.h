// The name a download is saved under: the page's suggestion, kept inside the
// folder and never over a file that is already there.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv::shell {

// Whether the download folder holds `name` ("" stands for the folder itself).
using NameTaken = std::function<bool(const std::string& name)>;

// The suggestion's last part after any '/' ("descarga" for no suggestion), or
// when that is taken "nombre (2).ext", "nombre (3).ext", ... The extension is
// what follows the last dot, except in names that start with their only dot
// (".bashrc"), in "." and in "..".
std::string download_name(std::string_view suggested, const NameTaken& taken);

}  // namespace qv::shell
