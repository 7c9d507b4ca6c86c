// The Windows shell's way out: the code given to exit() is the program's exit code,
// whether the message loop runs yet or not, and from whichever thread asks.
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/shell.h"
#include "shell/win32/win32_shell.h"
#include "support/child.h"

namespace qv::shell::win32 {
namespace {

constexpr DWORD kWaitMs = 20'000;
constexpr int kNotEnded = 99;

// Asks a shell that never started its message loop to end. Args: the code.
const bool early_exit_registered = test::register_child("exit-before-loop", [](const auto& args) {
  Win32Shell shell(ShellConfig{});
  shell.exit(std::stoi(args.at(0)));
  return kNotEnded;
});

TEST(Win32Shell, RunEndsWithTheCodeGivenToExit) {
  struct Case {
    int code;
    bool from_worker;
  };
  for (const Case& c : {Case{3, false}, Case{42, false}, Case{7, true}}) {
    SCOPED_TRACE(testing::Message()
                 << "code " << c.code << (c.from_worker ? " from a worker" : ""));
    auto builder = make_builder();
    builder->set_setup([&c](Shell& shell) -> Result<void> {
      if (c.from_worker) {
        shell.spawn([&shell, code = c.code] { shell.exit(code); });
      } else {
        shell.exit(c.code);
      }
      return {};
    });
    ShellConfig config;
    config.identifier = "qv.test.exit";
    auto ran = builder->run(std::move(config));
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran.value(), c.code);
  }
}

TEST(Win32Shell, ExitBeforeTheMessageLoopEndsTheProcessWithItsCode) {
  for (int code : {5, 0}) {
    SCOPED_TRACE(code);
    auto child = test::start_child("exit-before-loop", {std::to_string(code)});
    ASSERT_TRUE(child.started());
    auto ended = child.wait(kWaitMs);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, static_cast<DWORD>(code));
  }
}

}  // namespace
}  // namespace qv::shell::win32
