// Replacing a file so that a crash mid-write leaves the old or the new content.
// Implemented by linux/atomic_file.cpp and win32/atomic_file.cpp.
#pragma once

#include <filesystem>
#include <string>

#include "shell/result.h"

namespace qv::shell {

// Temporary file beside it, flushed to disk, renamed over it, folder flushed.
Result<void> write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qv::shell
