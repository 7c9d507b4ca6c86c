#include "shell/failure_notice.h"

#include <cstdio>

namespace qv::shell {

// A desktop session keeps the standard error of the programs it starts (the
// journal), and a terminal shows it: the line is enough.
void show_failure_notice(const std::string&, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace qv::shell
