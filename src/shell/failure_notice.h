// Telling the user why the program cannot go on. Implemented by
// gtk/failure_notice.cpp and win32/failure_notice.cpp.
#pragma once

#include <string>

namespace qv::shell {

// Writes `text` as one line on standard error and, where nobody reads that stream
// (a Windows program started from the desktop or at logon has no console), shows
// the same text in an error box captioned `title`; returns once the user closed it.
void show_failure_notice(const std::string& title, const std::string& text);

}  // namespace qv::shell
