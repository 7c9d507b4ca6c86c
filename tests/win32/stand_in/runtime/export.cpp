// The runtime's entry point, as the loader calls it: an environment for the calling
// thread, reported through the completion handler from that thread's message loop.
#include <memory>
#include <string>

#include "environment.h"

using namespace qv::fake_runtime;

namespace {

// Gives an empty path when the variable is unset, empty or too long. The buffer holds 520
// characters with the terminator, so a path of 519 fits. For a longer one the call returns the
// size it needs, which fails the second test.
std::wstring log_path() {
  wchar_t buf[MAX_PATH * 2];
  DWORD n =
      GetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_LOG", buf, static_cast<DWORD>(std::size(buf)));
  return n > 0 && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

// Takes over a string the callee allocated with the COM task allocator: the text is copied out
// first, then freed, so the caller must not touch the pointer again.
std::string take(LPWSTR text) {
  std::string out = utf8(text);
  CoTaskMemFree(text);
  return out;
}

// Each folder of the path that is not there yet, outermost first.
void make_folders(const std::wstring& path) {
  // The search starts at index 3 to step over a drive root. For C:\a\b the first separator found
  // is at 4, so C:\a is made here and the full path after the loop.
  for (size_t at = path.find_first_of(L"\\/", 3); at != std::wstring::npos;
       at = path.find_first_of(L"\\/", at + 1)) {
    // The result is ignored on purpose of the walk: a folder that already exists makes the call
    // fail, and the deeper ones must still be tried.
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(path.c_str(), nullptr);
}

// What the shell's options ask of the engine: its arguments, language and the
// custom schemes it registers.
void record_options(Engine& engine, IUnknown* options) {
  if (options == nullptr) return;
  ICoreWebView2EnvironmentOptions* first = nullptr;
  // A successful query hands over a reference, which the Release at the end of this block gives
  // back.
  if (SUCCEEDED(options->QueryInterface(qv::webview::iid_of<ICoreWebView2EnvironmentOptions>(),
                                        reinterpret_cast<void**>(&first)))) {
    LPWSTR arguments = nullptr;
    LPWSTR language = nullptr;
    first->get_AdditionalBrowserArguments(&arguments);
    first->get_Language(&language);
    engine.log().write(
        "event", "EnvironmentOptions",
        "\"arguments\":" + quoted(take(arguments)) + ",\"language\":" + quoted(take(language)));
    first->Release();
  }
  ICoreWebView2EnvironmentOptions4* fourth = nullptr;
  // Options without this interface end here, after their arguments and language have been logged,
  // and leave no CustomScheme event.
  if (FAILED(options->QueryInterface(qv::webview::iid_of<ICoreWebView2EnvironmentOptions4>(),
                                     reinterpret_cast<void**>(&fourth)))) {
    return;
  }
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
  // The caller owns both the array and the references in it, so each element is released in the
  // loop and the array freed after it.
  if (SUCCEEDED(fourth->GetCustomSchemeRegistrations(&count, &schemes)) && schemes != nullptr) {
    for (UINT32 i = 0; i < count; ++i) {
      LPWSTR name = nullptr;
      BOOL secure = FALSE;
      BOOL authority = FALSE;
      UINT32 origins = 0;
      LPWSTR* allowed = nullptr;
      schemes[i]->get_SchemeName(&name);
      schemes[i]->get_TreatAsSecure(&secure);
      schemes[i]->get_HasAuthorityComponent(&authority);
      std::string list;
      if (SUCCEEDED(schemes[i]->GetAllowedOrigins(&origins, &allowed)) && allowed != nullptr) {
        // The comma goes before each origin but the first, and take() frees each string, leaving
        // just the array for the next line to free.
        for (UINT32 j = 0; j < origins; ++j) list += (j > 0 ? "," : "") + quoted(take(allowed[j]));
        CoTaskMemFree(allowed);
      }
      engine.log().write("event", "CustomScheme",
                         "\"name\":" + quoted(take(name)) +
                             ",\"secure\":" + (secure ? "true" : "false") +
                             ",\"authority\":" + (authority ? "true" : "false") +
                             ",\"allowed_origins\":[" + list + "]");
      schemes[i]->Release();
    }
    CoTaskMemFree(schemes);
  }
  fourth->Release();
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool flag, INT32 runtime_type, PCWSTR user_data_folder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  auto engine = std::make_shared<Engine>(log_path());
  // Logged before the handler is checked, so a call refused with E_POINTER still shows in the log.
  engine->enter("CreateWebViewEnvironmentWithOptionsInternal",
                std::string("\"flag\":") + (flag ? "true" : "false") +
                    ",\"runtime_type\":" + std::to_string(runtime_type) +
                    ",\"user_data_folder\":" + quoted(utf8(user_data_folder)) + ",\"options\":" +
                    (options ? "true" : "false") + ",\"ms\":" + std::to_string(GetTickCount64()));
  if (handler == nullptr) return E_POINTER;
  // The engine keeps its profile in the folder's EBWebView, making both as needed.
  if (user_data_folder != nullptr && *user_data_folder != L'\0') {
    make_folders(std::wstring(user_data_folder) + L"\\EBWebView");
  }
  record_options(*engine, options);
  auto done = Com<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  // The task holds its own engine and handler references, because it may run after this function
  // has returned and its locals are gone.
  engine->post([engine, done = std::move(done)] {
    auto environment = Com<Environment>::take(new Environment(engine));
    engine->invoke("CreateCoreWebView2EnvironmentCompleted",
                   [&] { done->Invoke(S_OK, environment.get()); });
  });
  // Success here means only that the task was posted; the environment itself arrives through the
  // handler.
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  // S_FALSE tells COM that the library is still in use, which keeps the code of posted tasks
  // loaded.
  return S_FALSE;
}
