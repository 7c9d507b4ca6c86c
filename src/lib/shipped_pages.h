// The pages served at the local origin, stored compressed in the program.
#pragma once

#include <optional>
#include <string_view>

#include "shell/shell.h"

namespace qv {

// The leading "/" is not significant and an empty path means "index.html".
std::optional<shell::ServedPage> shipped_page(std::string_view path);

}  // namespace qv
