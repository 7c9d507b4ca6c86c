// The fake's record: one JSON object per line, appended to the file the test names
// in QV_FAKE_WEBVIEW_LOG. Calls, events, what handlers answered, and failures (the
// shell's misuse of the engine), which a test treats as faults.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>

namespace qv::fake_runtime {

std::string utf8(const wchar_t* text);
// A JSON string literal of text, quotes included.
std::string quoted(std::string_view text);

class CallLog {
 public:
  explicit CallLog(std::wstring path) : path_(std::move(path)) {}
  // fields: the object's members after "kind":"name", e.g. R"("uri":"...")".
  void write(std::string_view kind, std::string_view name, std::string_view fields = {});
  void failure(std::string_view what) { write("failure", what); }

 private:
  std::wstring path_;
  std::mutex mutex_;
};

}  // namespace qv::fake_runtime
