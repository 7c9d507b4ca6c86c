#include "shell/navigation_schemes.h"

#include "shell/page_address.h"

namespace qv::shell {
namespace {

// The scheme in lower case, or empty when the text does not begin with one.
std::string_view::size_type scheme_end(std::string_view url) {
  for (std::string_view::size_type i = 0; i < url.size(); ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) continue;
    if (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) continue;
    return c == ':' && i > 0 ? i : std::string_view::npos;
  }
  return std::string_view::npos;
}

bool is_scheme(std::string_view url, std::string_view::size_type end, std::string_view name) {
  return end == name.size() && starts_with_ascii_nocase(url, name);
}

}  // namespace

bool may_navigate(std::string_view url, FrameKind frame) {
  auto end = scheme_end(url);
  if (end == std::string_view::npos) return false;
  if (is_scheme(url, end, "https") || is_scheme(url, end, "http") ||
      is_scheme(url, end, kLocalScheme)) {
    return true;
  }
  if (is_scheme(url, end, "about")) {
    std::string_view rest = url.substr(end + 1);
    auto is_page = [&rest](std::string_view name) {
      return rest.size() >= name.size() && starts_with_ascii_nocase(rest, name) &&
             (rest.size() == name.size() || rest[name.size()] == '#' || rest[name.size()] == '?');
    };
    // A frame's srcdoc page is the document its parent wrote, as messages are often shown.
    return is_page("blank") || (frame == FrameKind::Inner && is_page("srcdoc"));
  }
  return frame == FrameKind::Inner && (is_scheme(url, end, "data") || is_scheme(url, end, "blob"));
}

}  // namespace qv::shell
