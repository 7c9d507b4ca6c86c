/*
 * Converts between UTF-8 and the UTF-16 of Windows, and turns error codes into text. widen and
 * narrow answer malformed input with none, while narrow_page_text repairs it first and then calls
 * narrow. message_of fetches the system's message and without_inserts strips its placeholders; the
 * public functions that use it fall back to the hex code when there is no message.
 */
#include "shell/win32/os/wide.h"

#include <windows.h>

#include <cstdio>

namespace qv::shell::win32 {

std::optional<std::wstring> widen(std::string_view utf8) {
  // The API fails for a length of zero, which would read as malformed input below.
  if (utf8.empty()) return std::wstring();
  // The first call only measures and the second fills. The length is passed, so no terminating
  // zero is counted: "é" is 2 bytes in and 1 unit out.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      out.data(), n);
  return out;
}

std::optional<std::string> narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  // WC_ERR_INVALID_CHARS makes a lone surrogate fail the call instead of quietly becoming U+FFFD.
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(),
                              static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), static_cast<int>(utf16.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

std::string narrow_page_text(std::wstring_view utf16) {
  std::wstring whole(utf16);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const bool high = whole[i] >= 0xD800 && whole[i] <= 0xDBFF;
    const bool low = whole[i] >= 0xDC00 && whole[i] <= 0xDFFF;
    // A proper pair is stepped over as one, and a half on its own is replaced, as narrow would
    // refuse the whole text for it. In D83D DE00 D83D the first two stay and the third becomes
    // U+FFFD.
    if (high && i + 1 < whole.size() && whole[i + 1] >= 0xDC00 && whole[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      whole[i] = 0xFFFD;
    }
  }
  return narrow(whole).value_or(std::string());
}

std::wstring without_inserts(std::wstring_view message) {
  std::wstring out;
  // "Cannot open %1!s! file" loses the insert, its format and the space before it, giving "Cannot
  // open file"; "%1 is missing" has no space before, so the one after goes and "is missing" stays.
  // A '%' at the very end is kept.
  for (std::size_t i = 0; i < message.size(); ++i) {
    wchar_t c = message[i];
    if (c != L'%' || i + 1 == message.size()) {
      out += c;
      continue;
    }
    wchar_t next = message[++i];
    if (next >= L'1' && next <= L'9') {
      // %1 to %99, maybe with a printf format between exclamation marks.
      if (i + 1 < message.size() && message[i + 1] >= L'0' && message[i + 1] <= L'9') ++i;
      if (i + 1 < message.size() && message[i + 1] == L'!') {
        std::size_t end = message.find(L'!', i + 2);
        // A format that is never closed takes the rest of the message with it.
        i = end == std::wstring_view::npos ? message.size() : end;
      }
      // The space before or after the insert goes with it.
      if (!out.empty() && out.back() == L' ') {
        out.pop_back();
      } else if (i + 1 < message.size() && message[i + 1] == L' ') {
        ++i;
      }
      continue;
    }
    if (next == L'0') break;  // the end of the message, without a line end
    if (next == L'n' || next == L'r' || next == L't' || next == L'b') {
      out += L' ';
    } else {
      out += next;  // %% %. %! and the like: the character itself
    }
  }
  return out;
}

namespace {

std::optional<std::string> message_of(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system writes a pointer through this argument, hence the cast, and
  // LocalFree must release it. No insert values are passed, so IGNORE_INSERTS is needed, and
  // without_inserts takes the placeholders out.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::optional<std::string> text;
  if (n > 0 && buffer != nullptr) {
    std::wstring_view view(buffer, n);
    while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' || view.back() == L' ')) {
      view.remove_suffix(1);
    }
    text = narrow(without_inserts(view));
  }
  if (buffer != nullptr) LocalFree(buffer);
  // A message with nothing left after trimming counts as none, so callers show the code instead of
  // an empty text.
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string system_message(std::uint32_t code) {
  if (auto text = message_of(code)) return *text;
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "error 0x%08lx", static_cast<unsigned long>(code));
  return fallback;
}

std::string hresult_code(long result) {
  char code[16];
  // The cast keeps the bits of a negative HRESULT: -2147024894 prints as 0x80070002, 10 characters
  // and the zero in a buffer of 16.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return code;
}

std::string error_text(std::string_view what, std::uint32_t code) {
  return std::string(what) + ": " + system_message(code);
}

std::string hresult_text(std::string_view what, long result) {
  return std::string(what) + " (" + hresult_code(result) + ")";
}

std::string hresult_text_with_message(std::string_view what, long result) {
  auto message = message_of(static_cast<std::uint32_t>(result));
  if (!message) return hresult_text(what, result);
  return std::string(what) + " (" + hresult_code(result) + ", " + *message + ")";
}

}  // namespace qv::shell::win32
