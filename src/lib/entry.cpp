// Program entry on the platform's shell: prints a start-up failure, returns the exit code.
#include <cstdio>

#include "shell/command_line.h"
#include "startup.h"

namespace qv {

int run(int argc, char** argv) {
  auto args = shell::command_line(argc, argv);
  const AppSettings& config = settings();
  auto builder = shell::make_builder();
  auto code = start(*builder, config, std::move(args));
  if (!code) {
    std::fprintf(stderr, "no se pudo iniciar %s: %s\n", config.product_name.c_str(),
                 code.error().c_str());
    return 1;
  }
  return code.value();
}

}  // namespace qv
