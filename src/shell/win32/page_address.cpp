// Page addresses parsed by Windows' own URL parser (CreateUri), the one the
// system's other components use.
#include "shell/page_address.h"

#include <windows.h>

#include <urlmon.h>

#include "shell/win32/os/com.h"
#include "shell/win32/os/wide.h"

namespace qv::shell {
namespace {

void lower_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::optional<std::string> property(IUri* uri, Uri_PROPERTY which) {
  BSTR value = nullptr;
  HRESULT hr = uri->GetPropertyBSTR(which, &value, 0);
  std::optional<std::string> text;
  if (hr == S_OK || hr == S_FALSE) {
    text = value != nullptr ? win32::narrow(std::wstring_view(value, SysStringLen(value)))
                            : std::string();
  }
  SysFreeString(value);
  return text;
}

}  // namespace

std::optional<PageAddress> parse_page_address(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  auto wide = win32::widen(url);
  if (!wide) return std::nullopt;
  // Path and query stay encoded, as the engine keeps them.
  win32::Com<IUri> uri;
  DWORD flags = Uri_CREATE_CANONICALIZE | Uri_CREATE_NO_DECODE_EXTRA_INFO;
  if (FAILED(CreateUri(wide->c_str(), flags, 0, uri.put()))) return std::nullopt;

  PageAddress address;
  auto scheme = property(uri.get(), Uri_PROPERTY_SCHEME_NAME);
  auto host = property(uri.get(), Uri_PROPERTY_HOST);
  auto path = property(uri.get(), Uri_PROPERTY_PATH);
  if (!scheme || scheme->empty() || !host || !path) return std::nullopt;
  address.scheme = std::move(*scheme);
  lower_ascii(address.scheme);
  address.host = std::move(*host);
  lower_ascii(address.host);
  address.path = std::move(*path);
  BOOL has_port = FALSE;
  DWORD port = 0;
  if (SUCCEEDED(uri->HasProperty(Uri_PROPERTY_PORT, &has_port)) && has_port &&
      uri->GetPort(&port) == S_OK) {
    address.port = static_cast<int>(port);
  }
  // The scheme's default port, written out or filled in by the parser, is no port.
  if ((address.scheme == "https" && address.port == 443) ||
      (address.scheme == "http" && address.port == 80)) {
    address.port = -1;
  }
  return address;
}

}  // namespace qv::shell
