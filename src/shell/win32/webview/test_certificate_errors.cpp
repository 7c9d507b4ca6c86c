// Test builds: the engine's certificate errors, where the test certificate is
// accepted (test_certificate.cpp reads it, with no engine call).
#include <string>

#include "config.h"
#include "shell/page_address.h"
#include "shell/win32/os/co_string.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/test_certificate.h"
#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

// For the two server hosts and nothing else.
void WebWindow::test_certificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  LPWSTR uri = nullptr;
  Com<ICoreWebView2Certificate> certificate;
  if (FAILED(args->get_RequestUri(&uri)) ||
      FAILED(args->get_ServerCertificate(certificate.put())) || !certificate) {
    return;
  }
  auto page = parse_page_address(narrow(take_co_string(uri)).value_or(""));
  if (!page || page->scheme != "https" ||
      (page->host != QORVA_PRIMARY_HOST && page->host != QORVA_SECONDARY_HOST)) {
    return;
  }
  LPWSTR pem = nullptr;
  if (FAILED(certificate->ToPemEncoding(&pem))) return;
  if (pem_certificate_body(narrow(take_co_string(pem)).value_or("")) == shell_.test_certificate()) {
    args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
  }
}

}  // namespace qv::shell::win32
