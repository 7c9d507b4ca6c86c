#include "shell/guarded.h"

#include <cstdio>
#include <cstring>

namespace qv::shell {
namespace {

// Enough to tell one failure from another; a parser's message can quote a whole input.
constexpr std::size_t kMaxWhat = 200;

// Appends text to out (of room bytes, kept terminated) on one line: control characters
// as spaces, cut at max bytes but never inside a UTF-8 sequence.
void append_line(char* out, std::size_t room, const char* text, std::size_t max) {
  std::size_t at = std::strlen(out);
  std::size_t n = std::strlen(text);
  if (n > max) {
    n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  for (std::size_t i = 0; i < n && at + 1 < room; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    out[at++] = c < 0x20 || c == 0x7F ? ' ' : text[i];
  }
  out[at] = '\0';
}

}  // namespace

void report_failure(const char* where, const char* what) noexcept {
  char line[512] = "fallo en ";
  append_line(line, sizeof line, where != nullptr ? where : "?", kMaxWhat);
  append_line(line, sizeof line, ": ", 2);
  append_line(line, sizeof line, what != nullptr ? what : "excepción desconocida", kMaxWhat);
  // One write for the line, so that threads reporting at once do not mix theirs.
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace qv::shell
