// A page address as the access check sees it, already parsed by the backend's URL parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

inline constexpr std::string_view kLocalScheme = "qorva";
inline constexpr std::string_view kLocalHost = "localhost";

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

}  // namespace qv::shell
