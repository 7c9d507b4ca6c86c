// Strict UTF-8, as JSON readers and writers take it: no overlong forms, no
// encoded surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::fuzz {

inline bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t size = 0;
    char32_t point = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      size = 2, point = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      size = 3, point = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      size = 4, point = lead & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < size) return false;
    for (std::size_t k = 1; k < size; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      point = (point << 6) | (byte & 0x3F);
    }
    if (point < min || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return false;
    i += size;
  }
  return true;
}

// Code points as the shell's text functions count them: every byte that is not a
// continuation byte starts one.
inline std::size_t code_points(std::string_view text) {
  std::size_t points = 0;
  for (char c : text) points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return points;
}

}  // namespace qv::fuzz
