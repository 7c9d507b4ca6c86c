// The engine's requests for the local origin's pages, answered from the shipped
// pages (local_scheme.cpp reads them, with no engine call).
#include <shlwapi.h>

#include <string>

#include "shell/win32/os/co_string.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/local_scheme.h"
#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

// Gets the answer from local_response and wraps it in an engine response. The early returns set no
// response, which leaves the request to the engine's usual handling.
void WebWindow::serve_local(ICoreWebView2WebResourceRequestedEventArgs* args) {
  Com<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri))) {
    return;
  }
  auto answer =
      local_response(shell_.config().local_pages, narrow(take_co_string(uri)).value_or(""));
  if (!answer) return;
  // The environment is what makes responses, and process_failed moves it out of the window when
  // the browser process exits.
  if (!environment_) return;
  // The stream holds its own copy of the bytes, so the engine can still read the body after answer
  // is gone.
  Com<IStream> body = Com<IStream>::take(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(answer->body.data()), static_cast<UINT>(answer->body.size())));
  if (!body) return;
  Com<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), answer->status,
                                                        answer->reason.c_str(),
                                                        answer->headers.c_str(), response.put()))) {
    args->put_Response(response.get());
  }
}

}  // namespace qv::shell::win32
