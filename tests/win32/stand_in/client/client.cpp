// The stand-in client DLL; built a second time without its entry point.
#include "client.h"

#include <cwchar>

#include "webview_abi.h"

namespace {

qv::test::FakeClientCall recorded;
HRESULT answer = S_OK;

}  // namespace

extern "C" {

#ifndef QV_FAKE_CLIENT_WITHOUT_ENTRY
__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool flag, std::int32_t kind, PCWSTR user_data_folder, IUnknown* options,
    qv::webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  ++recorded.calls;
  recorded.flag = flag;
  recorded.kind = kind;
  recorded.user_data_folder_given = user_data_folder != nullptr;
  recorded.user_data_folder[0] = L'\0';
  if (user_data_folder != nullptr) {
    std::wcsncpy(recorded.user_data_folder, user_data_folder, MAX_PATH - 1);
  }
  recorded.options = options;
  recorded.handler = handler;
  return answer;
}
#endif

__declspec(dllexport) const qv::test::FakeClientCall* qv_fake_client_call() {
  return &recorded;
}

__declspec(dllexport) void qv_fake_client_answer(HRESULT hr) {
  answer = hr;
}

}  // extern "C"
