/*
 * Parses the address, looks its path up through the given pages and builds the status, headers and
 * body of the answer.
 */
#include "shell/win32/webview/local_scheme.h"

#include "shell/page_address.h"
#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {

std::optional<LocalResponse> local_response(const LocalPages& pages, std::string_view url) {
  auto address = parse_page_address(url);
  if (!address || !address->is_local()) return std::nullopt;
  // Nothing cached: a page of a newer build is never shown from an older one.
  constexpr std::wstring_view kCommon =
      L"Cache-Control: no-store\r\nX-Content-Type-Options: nosniff";
  // With no page lookup set, a local address gets the 404.
  auto page = pages ? pages(address->path) : std::nullopt;
  if (!page) {
    return LocalResponse{404, L"Not Found",
                         L"Content-Type: text/plain; charset=utf-8\r\n" + std::wstring(kCommon),
                         "página no encontrada"};
  }
  auto type = widen(page->content_type);
  // A line break in the type would start a new header line, so such a type, or one that cannot be
  // widened, is replaced by the generic one.
  if (!type || type->find_first_of(L"\r\n") != std::wstring::npos) {
    type = L"application/octet-stream";
  }
  return LocalResponse{200, L"OK", L"Content-Type: " + *type + L"\r\n" + std::wstring(kCommon),
                       std::move(page->bytes)};
}

}  // namespace qv::shell::win32
