// UTF-8 <-> UTF-16 at the Windows API's edge, and the system's text for an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell::win32 {

// nullopt for text that is not valid UTF-8 (Windows would quietly substitute).
std::optional<std::wstring> widen(std::string_view utf8);
// nullopt for an unpaired surrogate.
std::optional<std::string> narrow(std::wstring_view utf16);

// The system's message for a Win32 error code, without the trailing line end;
// "error 0x…" when the system has none.
std::string system_message(std::uint32_t code);
// An HRESULT as the system's documentation writes it: "0x80070005".
std::string hresult_code(long result);

}  // namespace qv::shell::win32
