// What the Windows shell runs for others, on its UI thread or on a worker: a task
// that throws is reported and the shell goes on with the next.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "shell/shell.h"

namespace qv::shell::win32 {
namespace {

struct NotStandard {};

TEST(Win32Shell, ATaskThatThrowsIsReportedAndTheShellGoesOn) {
  testing::internal::CaptureStderr();
  auto builder = make_builder();
  builder->set_setup([](Shell& shell) -> Result<void> {
    shell.run_on_ui([] { throw std::runtime_error("tarea rota"); });
    shell.spawn([&shell] {
      // Queued behind the task above: the loop ends only after that one has run.
      shell.run_on_ui([&shell] { shell.exit(11); });
      throw NotStandard{};
    });
    return {};
  });
  ShellConfig config;
  config.identifier = "qv.test.tasks";
  auto ran = builder->run(std::move(config));
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran.value(), 11);
  // The worker's line may come before or after the UI thread's.
  std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("fallo en win32_shell: tarea de la interfaz: tarea rota\n"),
            std::string::npos)
      << reported;
  EXPECT_NE(reported.find("fallo en worker_pool: tarea: excepción desconocida\n"),
            std::string::npos)
      << reported;
}

}  // namespace
}  // namespace qv::shell::win32
