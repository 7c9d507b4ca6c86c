// A page address as the access check sees it, already parsed by the backend's URL parser.
// The parser: gtk/page_address.cpp and win32/page_address.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

// The local origin, where the program's own pages are served.
inline constexpr std::string_view kLocalScheme = "qorva";
inline constexpr std::string_view kLocalHost = "localhost";

// An address on the local origin, spelled out at compile time: N counts the
// closing NUL.
template <std::size_t N>
struct LocalAddress {
  char text[N] = {};
  constexpr std::string_view view() const { return {text, N - 1}; }
  constexpr operator std::string_view() const { return view(); }
};

// "qorva://localhost/" + path.
template <std::size_t N>
consteval auto local_address(const char (&path)[N]) {
  constexpr std::string_view kSeparator = "://";
  // The slash, then the path with its NUL.
  LocalAddress<kLocalScheme.size() + kSeparator.size() + kLocalHost.size() + 1 + N> out;
  std::size_t i = 0;
  for (std::string_view part : {kLocalScheme, kSeparator, kLocalHost, std::string_view("/"),
                                std::string_view(path, N - 1)}) {
    for (char c : part) out.text[i++] = c;
  }
  return out;
}

struct PageAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case (ASCII), as the browser keeps it
  int port = -1;       // -1: none given; otherwise the explicit port
  std::string path;

  bool is_local() const { return scheme == kLocalScheme && host == kLocalHost; }
};

// Parses an absolute URL; none when it is not one. Implemented by the backend
// (GLib's GUri on Linux).
std::optional<PageAddress> parse_page_address(std::string_view url);

// Whether url begins with prefix (written in lower case) in any case of its letters,
// as schemes are compared.
constexpr bool starts_with_ascii_nocase(std::string_view url, std::string_view prefix) {
  if (url.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A file of the computer, where no page may take its window.
constexpr bool is_file_address(std::string_view url) {
  return starts_with_ascii_nocase(url, "file:");
}

}  // namespace qv::shell
