// A failure the program cannot go on after: written to stderr, and, since a program
// started without a console has no one reading that, shown in a message box too.
#pragma once

#include <string>

namespace qv::shell::win32 {

// caption: the product's name. Returns once the box is closed.
void report_fatal_failure(const std::string& caption, const std::string& text);

}  // namespace qv::shell::win32
