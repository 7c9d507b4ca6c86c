#include "shell/failure_notice.h"

#include <windows.h>

#include <cstdio>

#include "shell/win32/os/wide.h"

namespace qv::shell {
namespace {

// Someone reads standard error as it comes: a console, or a pipe the starter reads. A
// GUI program started from the desktop or at logon has neither, and a log file is
// read, if ever, after the fact.
bool standard_error_is_read() {
  if (GetConsoleWindow() != nullptr) return true;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
  return GetFileType(error) == FILE_TYPE_PIPE;
}

}  // namespace

void show_failure_notice(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  if (standard_error_is_read()) return;
  auto caption = win32::widen(title);
  auto body = win32::widen(text);
  MessageBoxW(nullptr, body ? body->c_str() : L"", caption ? caption->c_str() : L"",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace qv::shell
