// The running program file's full path, however long; empty when the system fails.
#pragma once

#include <string>

namespace qv::shell::win32 {

std::wstring executable_path();

}  // namespace qv::shell::win32
