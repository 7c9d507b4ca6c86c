#include "shell/text.h"

namespace qv::shell {

std::string shorten(std::string_view text, std::size_t limit) {
  if (limit == 0) return {};
  std::size_t points = 0;
  std::size_t cut = 0;  // byte offset after (limit - 1) code points
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (points == limit - 1) cut = i;
    if (++points > limit) return std::string(text.substr(0, cut)) + "\u2026";
  }
  return std::string(text);
}

}  // namespace qv::shell
