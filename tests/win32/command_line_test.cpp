// The command line as the program reads it on Windows: the wide command line, split
// as the C runtime splits it; an element that is not valid text never equals a switch.
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/command_line.h"
#include "shell/win32/os/executable_path.h"
#include "support/child.h"

namespace qv::shell {
namespace {

// Exit code: 100 x elements equal to "--minimized" + 10 x elements holding U+FFFD
// + the number of elements after the child mode's name.
const bool registered = test::register_child("count-switches", [](const std::vector<std::string>&) {
  auto args = command_line(0, nullptr);
  int exact = 0;
  int replaced = 0;
  for (const auto& a : args) {
    exact += a == "--minimized";
    replaced += a.find("\xEF\xBF\xBD") != std::string::npos;
  }
  return 100 * exact + 10 * replaced + static_cast<int>(args.size()) - 3;
});

TEST(CommandLine, OnlyTheExactSwitchCountsAndBrokenTextIsNeverIt) {
  // A lone surrogate cannot pass through UTF-8, so the test writes the command line
  // itself instead of going through start_child.
  std::wstring command = test::quote_argument(win32::executable_path()) +
                         L" --qv-child count-switches --Minimized -minimized --minimized=1 "
                         L"\"--minimized\" --minimized\xD800 \"con blanco\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  EXPECT_EQ(code, 100u + 10u + 6u);
}

}  // namespace
}  // namespace qv::shell
