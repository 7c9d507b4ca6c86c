#include "shell/win32/webview/test_certificate.h"

namespace qv::shell::win32 {

std::string pem_certificate_body(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  auto begin = pem.find(kBegin);
  if (begin == std::string_view::npos) return {};
  begin += kBegin.size();
  auto end = pem.find(kEnd, begin);
  if (end == std::string_view::npos) return {};
  std::string body;
  for (char c : pem.substr(begin, end - begin)) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    body += c;
  }
  return body;
}

}  // namespace qv::shell::win32
