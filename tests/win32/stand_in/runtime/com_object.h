// Reference counting and QueryInterface for the fake's objects: each derives from
// the generated interfaces it plays and names them here once.
#pragma once

#include <webview_abi.h>

#include <cstring>
#include <string>
#include <utility>

#include "shell/win32/os/com.h"
#include "shell/win32/os/com_object.h"

namespace qv::fake_runtime {

// Main is the interface the object implements; Bases are those of Main's bases it
// answers QueryInterface for too. The program's own objects count the same way.
template <class Main, class... Bases>
using Object = qv::shell::win32::ComObject<Main, Bases...>;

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
