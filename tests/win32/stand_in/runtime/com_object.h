// Reference counting and QueryInterface for the fake's objects: each derives from
// the generated interfaces it plays and names them here once.
#pragma once

#include <webview_abi.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "shell/win32/os/com.h"

namespace qv::fake_runtime {

// Main is the interface the object implements; Bases are those of Main's bases it
// answers QueryInterface for too.
template <class Main, class... Bases>
class Object : public Main {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == qv::webview::iid_of<Main>()) {
      *out = static_cast<Main*>(this);
    } else {
      ((iid == qv::webview::iid_of<Bases>() ? (void)(*out = static_cast<Bases*>(this)) : (void)0),
       ...);
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// The program's own holder of one reference.
using shell::win32::Com;

}  // namespace qv::fake_runtime

namespace qv::fake_runtime {

// A string handed out through an LPWSTR* out-parameter: the caller frees it with
// CoTaskMemFree, as with the real engine.
inline HRESULT co_string(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

}  // namespace qv::fake_runtime
