// The built program started under Wine against the stand-in web view runtime,
// found through its registration: the page script it plays, the record of the
// calls the program made of it, and the program's windows and tray as a user
// reaches them. The process is ended when the test ends.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

class ProgramOnFakeRuntime : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program with these arguments and CreateProcessW's flags (for example
  // DETACHED_PROCESS: no console); its standard error goes to errors_, in the
  // watched folder. False when it cannot be started.
  bool start(const std::vector<std::wstring>& args = {}, DWORD flags = 0);
  // What the program wrote to standard error so far.
  std::string errors() const;
  // The page script's text, written before start().
  void script(const std::string& text);

  // The record's whole lines: the program may be writing the last one.
  std::vector<std::string> lines() const;
  std::size_t count(const std::string& part) const;

  // Waits for done, woken by each change to the test's folder (the record) or the
  // program's end; false when the program ends first or timeout_ms passes.
  bool wait_for(const std::function<bool()>& done, DWORD timeout_ms = 30000);

  // The program's top-level window of class name, or none.
  HWND window_of(const wchar_t* name) const;

  // Opens the tray's menu as a right click on the icon does and chooses its last
  // item, the quit, from the keyboard.
  void quit_from_tray() const;
  // The exit code once the program has ended, or none after timeout_ms.
  std::optional<DWORD> exit_code(DWORD timeout_ms = 30000) const;

  std::filesystem::path folder_;
  std::filesystem::path log_;
  std::filesystem::path script_;
  std::filesystem::path errors_;
  HANDLE changes_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_{};
};

// The tray's callback message.
inline constexpr UINT kTrayCallback = WM_APP + 0x51;

}  // namespace qv::test
