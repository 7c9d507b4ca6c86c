// The runtime's entry point, as the loader calls it: an environment for the calling
// thread, reported through the completion handler from that thread's message loop.
#include <memory>

#include "environment.h"

using namespace qv::fake_runtime;

namespace {

std::wstring log_path() {
  wchar_t buf[MAX_PATH * 2];
  DWORD n =
      GetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_LOG", buf, static_cast<DWORD>(std::size(buf)));
  return n > 0 && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool flag, INT32 runtime_type, PCWSTR user_data_folder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  auto engine = std::make_shared<Engine>(log_path());
  engine->enter("CreateWebViewEnvironmentWithOptionsInternal",
                std::string("\"flag\":") + (flag ? "true" : "false") +
                    ",\"runtime_type\":" + std::to_string(runtime_type) +
                    ",\"user_data_folder\":" + quoted(utf8(user_data_folder)) +
                    ",\"options\":" + (options ? "true" : "false"));
  if (handler == nullptr) return E_POINTER;
  Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  engine->post([engine, done] {
    Ref<Environment> environment(new Environment(engine), false);
    engine->invoke("CreateCoreWebView2EnvironmentCompleted",
                   [&] { done->Invoke(S_OK, environment.get()); });
  });
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}
