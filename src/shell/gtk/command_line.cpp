/*
 * Copies each argument unchanged; an argc of 0 gives an empty list.
 */
#include "shell/command_line.h"

namespace qv::shell {

std::vector<std::string> command_line(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace qv::shell
