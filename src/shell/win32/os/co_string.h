// Strings the engine hands over or asks for: allocated with the COM task allocator,
// whose owner frees them.
#pragma once

#include <objbase.h>

#include <cwchar>
#include <string>
#include <string_view>

namespace qv::shell::win32 {

// Takes over a string the engine gave (null reads as "").
inline std::wstring take_co_string(LPWSTR text) {
  std::wstring out = text != nullptr ? std::wstring(text) : std::wstring();
  CoTaskMemFree(text);
  return out;
}

// A copy for the engine to free; E_OUTOFMEMORY when there is no room.
inline HRESULT give_co_string(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  *out = copy;
  if (copy == nullptr) return E_OUTOFMEMORY;
  if (!text.empty()) std::wmemcpy(copy, text.data(), text.size());
  copy[text.size()] = L'\0';
  return S_OK;
}

}  // namespace qv::shell::win32
