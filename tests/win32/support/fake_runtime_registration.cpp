/*
 * Writes, and later deletes, the per-user registry value that makes a chosen folder count as the
 * installed web view runtime.
 */
#include "support/fake_runtime_registration.h"

#include <windows.h>

#include <algorithm>

namespace qv::test {
namespace {

constexpr wchar_t kKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

}  // namespace

std::wstring fake_runtime_folder() {
  std::string folder = QV_FAKE_RUNTIME_FOLDER;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  // Widens char by char, so the build path must be plain ASCII.
  return std::wstring(folder.begin(), folder.end());
}

bool register_fake_runtime() {
  return register_runtime_folder(fake_runtime_folder());
}

bool register_runtime_folder(const std::wstring& folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The size is in bytes and includes the ending null: 10 characters take 22 bytes.
  LSTATUS status =
      RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace qv::test

namespace qv::test {

// A key that cannot be opened is left at that, so calling this without an earlier registration
// does no harm.
void unregister_fake_runtime() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  RegDeleteValueW(key, L"EBWebView");
  RegCloseKey(key);
}

}  // namespace qv::test
