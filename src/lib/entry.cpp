// Program entry on the platform's shell: answers --help and --version before anything
// starts, reports a start-up failure, returns the exit code.
#include <cstdio>

#include "command_line_request.h"
#include "shell/command_line.h"
#include "shell/failure_notice.h"
#include "startup.h"

namespace qv {

int run(int argc, char** argv) {
  auto args = shell::command_line(argc, argv);
  const AppSettings& config = settings();
  if (auto answer = command_line_answer(args, config)) {
    // A closed or full output is a failure, as for any command that prints.
    const bool written = std::fputs(answer->c_str(), stdout) >= 0;
    return written && std::fflush(stdout) == 0 ? 0 : 1;
  }
  auto builder = shell::make_builder();
  auto code = start(*builder, config, std::move(args));
  if (!code) {
    shell::show_failure_notice(config.product_name,
                               "no se pudo iniciar " + config.product_name + ": " + code.error());
    return 1;
  }
  return code.value();
}

}  // namespace qv
