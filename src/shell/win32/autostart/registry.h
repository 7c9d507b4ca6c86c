// A small view of the Windows registry: just what start at login needs, shaped
// after RegCreateKeyExW / RegOpenKeyExW / RegSetValueExW / RegQueryValueExW /
// RegDeleteValueW so that the Win32 implementation stays a thin wrapper. Key paths
// and value names are UTF-8 (the wrapper converts them); value data is raw bytes,
// and string data is UTF-16LE as on Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/utf16le.h"

namespace qv::shell {

// winreg.h defines HKEY_LOCAL_MACHINE, REG_SZ and friends as macros, so the names
// here differ from the Win32 ones.
enum class RegistryRoot {
  LocalMachine,  // HKEY_LOCAL_MACHINE
  CurrentUser,   // HKEY_CURRENT_USER
};

enum class RegistryAccess {
  Read,       // KEY_READ
  Write,      // KEY_WRITE
  ReadWrite,  // KEY_READ | KEY_WRITE
};

// Whether opening a missing key creates it (RegCreateKeyExW) or fails (RegOpenKeyExW).
enum class IfMissing { Fail, Create };

// The Win32 value types, with their Win32 numbers.
enum class RegistryType : std::uint32_t {
  None = 0,            // REG_NONE
  String = 1,          // REG_SZ
  ExpandString = 2,    // REG_EXPAND_SZ
  Binary = 3,          // REG_BINARY
  Dword = 4,           // REG_DWORD
  DwordBigEndian = 5,  // REG_DWORD_BIG_ENDIAN
  Link = 6,            // REG_LINK
  MultiString = 7,     // REG_MULTI_SZ
  Qword = 11,          // REG_QWORD
};

// Win32 error codes that callers tell apart.
inline constexpr std::uint32_t kRegistryNotFound = 2;      // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kRegistryAccessDenied = 5;  // ERROR_ACCESS_DENIED (0x80070005)

struct RegistryError {
  std::uint32_t code = 0;  // a Win32 error code
  std::string message;     // the system's message for it

  // A missing key or a missing value.
  bool not_found() const { return code == kRegistryNotFound; }
  bool access_denied() const { return code == kRegistryAccessDenied; }
};

template <class T>
class [[nodiscard]] RegistryResult {
 public:
  RegistryResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  RegistryResult(RegistryError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const RegistryError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, RegistryError> v_;
};

template <>
class [[nodiscard]] RegistryResult<void> {
 public:
  RegistryResult() = default;
  RegistryResult(RegistryError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const RegistryError& error() const { return *error_; }

 private:
  std::optional<RegistryError> error_;
};

struct RegistryValue {
  RegistryType type = RegistryType::None;
  std::vector<std::uint8_t> data;
};

// An open key; closing it is the destructor's job.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Creates or replaces the value. Needs write access.
  virtual RegistryResult<void> set_value(const std::string& name, RegistryType type,
                                         std::span<const std::uint8_t> data) = 0;
  // The whole value, whatever its size. Needs read access.
  virtual RegistryResult<RegistryValue> query_value(const std::string& name) = 0;
  // Needs write access; a missing value is a not-found failure.
  virtual RegistryResult<void> delete_value(const std::string& name) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // path: a subkey of root, its parts separated by backslashes.
  virtual RegistryResult<std::unique_ptr<RegistryKey>> open_key(RegistryRoot root,
                                                                const std::string& path,
                                                                RegistryAccess access,
                                                                IfMissing if_missing) = 0;
};

}  // namespace qv::shell
