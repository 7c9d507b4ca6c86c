#include "shell/win32/autostart/system_registry.h"

#include <windows.h>

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

RegistryError error_of(LSTATUS status) {
  auto code = static_cast<std::uint32_t>(status);
  return RegistryError{code, system_message(code)};
}

// Names that are not valid UTF-8 never reach the registry.
RegistryError bad_text() {
  return error_of(ERROR_INVALID_PARAMETER);
}

class Win32Key final : public RegistryKey {
 public:
  explicit Win32Key(HKEY key) : key_(key) {}
  ~Win32Key() override { RegCloseKey(key_); }
  Win32Key(const Win32Key&) = delete;
  Win32Key& operator=(const Win32Key&) = delete;

  RegistryResult<void> set_value(const std::string& name, RegistryType type,
                                 std::span<const std::uint8_t> data) override {
    auto wname = widen(name);
    if (!wname) return bad_text();
    LSTATUS status = RegSetValueExW(key_, wname->c_str(), 0, static_cast<DWORD>(type), data.data(),
                                    static_cast<DWORD>(data.size()));
    if (status != ERROR_SUCCESS) return error_of(status);
    return {};
  }

  RegistryResult<RegistryValue> query_value(const std::string& name) override {
    auto wname = widen(name);
    if (!wname) return bad_text();
    RegistryValue value;
    DWORD size = 0;
    DWORD type = REG_NONE;
    // The value may grow between the two calls; ask again until it fits.
    for (;;) {
      value.data.resize(size);
      DWORD capacity = size;
      LSTATUS status = RegQueryValueExW(key_, wname->c_str(), nullptr, &type,
                                        capacity ? value.data.data() : nullptr, &capacity);
      if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && size == 0 && capacity > 0)) {
        size = capacity;
        continue;
      }
      if (status != ERROR_SUCCESS) return error_of(status);
      value.data.resize(capacity);
      value.type = static_cast<RegistryType>(type);
      return value;
    }
  }

  RegistryResult<void> delete_value(const std::string& name) override {
    auto wname = widen(name);
    if (!wname) return bad_text();
    LSTATUS status = RegDeleteValueW(key_, wname->c_str());
    if (status != ERROR_SUCCESS) return error_of(status);
    return {};
  }

 private:
  HKEY key_;
};

REGSAM sam_of(RegistryAccess access) {
  switch (access) {
    case RegistryAccess::Read:
      return KEY_READ;
    case RegistryAccess::Write:
      return KEY_WRITE;
    case RegistryAccess::ReadWrite:
      return KEY_READ | KEY_WRITE;
  }
  return KEY_READ;
}

}  // namespace

RegistryResult<std::unique_ptr<RegistryKey>> Win32Registry::open_key(RegistryRoot root,
                                                                     const std::string& path,
                                                                     RegistryAccess access,
                                                                     IfMissing if_missing) {
  auto wpath = widen(path);
  if (!wpath) return bad_text();
  HKEY base = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key = nullptr;
  LSTATUS status = if_missing == IfMissing::Create
                       ? RegCreateKeyExW(base, wpath->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         sam_of(access), nullptr, &key, nullptr)
                       : RegOpenKeyExW(base, wpath->c_str(), 0, sam_of(access), &key);
  if (status != ERROR_SUCCESS) return error_of(status);
  return std::unique_ptr<RegistryKey>(std::make_unique<Win32Key>(key));
}

}  // namespace qv::shell::win32
