// Texts from pages are shortened by Unicode code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::shell {

// A text of at most limit code points stays as it is; a longer one keeps its first
// (limit - 1) code points followed by U+2026, exactly limit long. UTF-8 in and out.
std::string shorten(std::string_view text, std::size_t limit);

}  // namespace qv::shell
