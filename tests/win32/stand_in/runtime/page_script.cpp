/*
 * Turns the test's script file into a list of steps: each line is split at white space, the first
 * word becomes the verb, and the others are widened from UTF-8, unescaped and kept as arguments.
 */
#include "page_script.h"

#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::fake_runtime {
namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures; the second fills a string of exactly that size.
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Each \uXXXX as its one unit, as a page's string may hold it.
std::wstring unescaped(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, L"\\u") == 0 && i + 6 <= text.size()) {
      wchar_t* end = nullptr;
      std::wstring hex = text.substr(i + 2, 4);
      unsigned long unit = std::wcstoul(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 4) {
        out += static_cast<wchar_t>(unit);
        i += 5;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::vector<Step> read_page_script(const std::wstring& path) {
  std::vector<Step> steps;
  if (path.empty()) return steps;
  // A file that cannot be opened yields no lines, hence no steps.
  std::ifstream file{std::filesystem::path(path)};
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    Step step;
    // Blank lines and comments take no step number.
    if (!(words >> step.verb) || step.verb[0] == '#') continue;
    std::string word;
    while (words >> word) step.args.push_back(unescaped(wide(word)));
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace qv::fake_runtime
