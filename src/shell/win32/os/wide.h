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
// Text from a page, which may hold a lone surrogate (a string cut inside a
// character): each unpaired half written as U+FFFD, as the Linux engine reads it.
// Never for paths or the registry, where such text must be refused.
std::string narrow_page_text(std::wstring_view utf16);

// The system's message for a Win32 error code, without the trailing line end and
// without its inserts; "error 0x…" when the system has none.
std::string system_message(std::uint32_t code);
// A system message as fetched with its inserts left in ("%1 is not…"): the inserts
// gone, with the space they leave, the escapes ("%%", "%n") made what they stand for.
std::wstring without_inserts(std::wstring_view message);
// An HRESULT as the system's documentation writes it: "0x80070005".
std::string hresult_code(long result);

// Failure texts that give the system's reason, each written one way only:
// "what: <the system's message>" for a Win32 error code (or an HRESULT that carries
// one, as the imaging component's do);
std::string error_text(std::string_view what, std::uint32_t code);
// "what (0x80040154)" for an HRESULT;
std::string hresult_text(std::string_view what, long result);
// "what (0x80070005, <the system's message>)", the message left out where the
// system has none.
std::string hresult_text_with_message(std::string_view what, long result);

}  // namespace qv::shell::win32
