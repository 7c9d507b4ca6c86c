#include "shell/win32/webview/environment_options.h"

#include "shell/win32/os/co_string.h"
#include "shell/win32/os/com_object.h"
#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

using webview::ICoreWebView2CustomSchemeRegistration;
using webview::ICoreWebView2EnvironmentOptions;
using webview::ICoreWebView2EnvironmentOptions4;

class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistration(std::wstring name) : name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    return give_co_string(name_, name);
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = secure_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    secure_ = value;
    return S_OK;
  }
  // No other origin may reach the scheme: the list stays empty.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR*) override {
    return count == 0 ? S_OK : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = authority_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    authority_ = value;
    return S_OK;
  }

 private:
  ~SchemeRegistration() = default;

  std::wstring name_;
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  explicit EnvironmentOptions(const EnvironmentSettings& settings)
      : arguments_(settings.browser_arguments), language_(settings.language) {
    for (const auto& name : settings.schemes) {
      schemes_.push_back(
          Com<ICoreWebView2CustomSchemeRegistration>::take(new SchemeRegistration(name)));
    }
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give_co_string(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return give_co_string(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value != nullptr ? value : L"";
    return S_OK;
  }
  // None asked for: the runtime found is the one used.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give_co_string(target_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    return allow ? E_INVALIDARG : S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    *count = 0;
    *registrations = nullptr;
    if (schemes_.empty()) return S_OK;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (list == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      list[i] = schemes_[i].get();
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
    if (count > 0 && registrations == nullptr) return E_POINTER;
    std::vector<Com<ICoreWebView2CustomSchemeRegistration>> kept;
    for (UINT32 i = 0; i < count; ++i) {
      kept.push_back(Com<ICoreWebView2CustomSchemeRegistration>::share(registrations[i]));
    }
    schemes_ = std::move(kept);
    return S_OK;
  }

 private:
  ~EnvironmentOptions() = default;

  std::wstring arguments_;
  std::wstring language_;
  std::wstring target_;
  std::vector<Com<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

Result<std::wstring> browser_arguments(std::optional<std::string_view> test_proxy) {
  if (!test_proxy || test_proxy->empty()) return std::wstring();
  for (unsigned char c : *test_proxy) {
    if (c <= 0x20 || c == '"' || c == 0x7f) return fail("proxy de prueba no válido");
  }
  auto wide = widen(*test_proxy);
  if (!wide) return fail("proxy de prueba no válido");
  return L"--proxy-server=" + *wide;
}

Com<ICoreWebView2EnvironmentOptions> make_environment_options(const EnvironmentSettings& settings) {
  return Com<ICoreWebView2EnvironmentOptions>::take(new EnvironmentOptions(settings));
}

}  // namespace qv::shell::win32
