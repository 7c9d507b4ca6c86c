// A program registered as the handler of a URL scheme, as a browser registers
// itself, for the shell's open action to start.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace qv::test {

// <scheme>\shell\open\command in the classes root, as a browser registers itself.
inline void register_url_handler(const std::wstring& scheme, const std::wstring& command) {
  HKEY key = nullptr;
  std::wstring path = scheme;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring marker = L"URL:" + scheme;
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(marker.c_str()),
                 static_cast<DWORD>((marker.size() + 1) * sizeof(wchar_t)));
  RegSetValueExW(key, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), 2);
  RegCloseKey(key);
  path += L"\\shell\\open\\command";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

}  // namespace qv::test
