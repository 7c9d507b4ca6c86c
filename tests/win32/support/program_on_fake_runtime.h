// The built program started under Wine against the stand-in runtime, found through
// its registration, with the stand-in's record and page script in a folder of the
// test's own; waits are woken by the record's changes and the program's end.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

class ProgramOnFakeRuntime : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program with these arguments; false when it cannot be started.
  bool start(const std::vector<std::wstring>& args = {});

  // The record's whole lines: the program may be writing the last one.
  std::vector<std::string> lines() const;
  size_t count(const std::string& part) const;

  // Waits for the record to hold what done looks for, woken by each change to the
  // folder; false when the program ends first or timeout_ms passes.
  bool wait_for(const std::function<bool()>& done, DWORD timeout_ms = 30000);

  // The child's top-level window of class name, or none.
  HWND window_of(const wchar_t* name) const;

  // The page script's text, written before start().
  void script(const std::string& text);

  std::filesystem::path folder_;
  std::filesystem::path log_;
  std::filesystem::path script_;
  HANDLE changes_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_{};
};

// The tray's callback message.
inline constexpr UINT kTrayCallback = WM_APP + 0x51;

}  // namespace qv::test
