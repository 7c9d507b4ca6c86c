/*
 * Builds the UTF-8 argument list from the process's wide command line, because argv is in the ANSI
 * code page and may have lost characters.
 */
#include "shell/command_line.h"

#include <windows.h>

#include <shellapi.h>

namespace qv::shell {
namespace {

// Unpaired surrogates become U+FFFD, so such an element never equals a switch.
std::string to_utf8_lossy(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length includes the terminator: "es" gives 3, an empty argument 1, a failure 0.
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n) - 1);
  return out;
}

}  // namespace

std::vector<std::string> command_line(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(to_utf8_lossy(wide[i]));
  // The array and its strings are one block, freed once.
  LocalFree(wide);
  return args;
}

}  // namespace qv::shell
