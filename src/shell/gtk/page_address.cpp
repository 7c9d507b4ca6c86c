#include "shell/page_address.h"

#include <memory>

#include <glib.h>

namespace qv::shell {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

void lower_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

std::optional<PageAddress> parse_page_address(std::string_view url) {
  const std::string text(url);
  if (text.find('\0') != std::string::npos) return std::nullopt;
  // Path, query and fragment stay encoded: they are never decoded for the
  // check, and decoding would refuse addresses such as "%00" for nothing.
  GUriFlags flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                           G_URI_FLAGS_ENCODED_FRAGMENT);
#if GLIB_CHECK_VERSION(2, 68, 0)
  flags = static_cast<GUriFlags>(flags | G_URI_FLAGS_SCHEME_NORMALIZE);
#endif
  std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(text.c_str(), flags, nullptr));
  if (!uri) return std::nullopt;

  PageAddress address;
  address.scheme = g_uri_get_scheme(uri.get());
  lower_ascii(address.scheme);
  if (const char* host = g_uri_get_host(uri.get())) address.host = host;
  lower_ascii(address.host);
  address.port = g_uri_get_port(uri.get());
  // The scheme's default port, written out or filled in by the parser, is no port.
  if ((address.scheme == "https" && address.port == 443) ||
      (address.scheme == "http" && address.port == 80)) {
    address.port = -1;
  }
  address.path = g_uri_get_path(uri.get());
  return address;
}

}  // namespace qv::shell
