// The command line as UTF-8 strings, program path first.
// Implemented by gtk/command_line.cpp and win32/command_line.cpp.
#pragma once

#include <string>
#include <vector>

namespace qv::shell {

// Windows: the wide command line, split as the C runtime splits it; an element that
// is not valid text keeps U+FFFD in place of what could not be read. Elsewhere: argv.
std::vector<std::string> command_line(int argc, char** argv);

}  // namespace qv::shell
