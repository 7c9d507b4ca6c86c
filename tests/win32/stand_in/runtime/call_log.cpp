#include "call_log.h"

#include <cstdio>

namespace qv::fake_runtime {

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void CallLog::write(std::string_view kind, std::string_view name, std::string_view fields) {
  std::string line = "{" + quoted(kind) + ":" + quoted(name);
  if (!fields.empty()) line += "," + std::string(fields);
  line += "}\n";
  std::lock_guard lock(mutex_);
  if (path_.empty()) return;
  FILE* file = _wfopen(path_.c_str(), L"ab");
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace qv::fake_runtime
