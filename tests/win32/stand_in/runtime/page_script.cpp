#include "page_script.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::fake_runtime {
namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace

std::vector<Step> read_page_script(const std::wstring& path) {
  std::vector<Step> steps;
  if (path.empty()) return steps;
  std::ifstream file{std::filesystem::path(path)};
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    Step step;
    if (!(words >> step.verb) || step.verb[0] == '#') continue;
    std::string word;
    while (words >> word) step.args.push_back(wide(word));
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace qv::fake_runtime
