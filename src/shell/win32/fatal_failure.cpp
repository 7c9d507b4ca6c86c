#include "shell/win32/fatal_failure.h"

#include <windows.h>

#include <cstdio>

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {

void report_fatal_failure(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  if (GetConsoleWindow() != nullptr) return;
  std::wstring body = widen(text).value_or(L"");
  std::wstring title = widen(caption).value_or(L"");
  MessageBoxW(nullptr, body.c_str(), title.c_str(), MB_ICONERROR | MB_OK);
}

}  // namespace qv::shell::win32
