// The temporary files an atomic write leaves beside its target, and the clean-up
// of those a killed process left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qv::shell {

// ".<target>.tmp-<pid>-<counter>-<hex>", hidden, with one dot even when the
// target's own name starts with one.
std::string temp_file_name(std::string_view target, std::uint64_t pid, unsigned counter,
                           std::uint32_t random);

// Whether a process of this id still runs (so its temporary files may be in use).
bool process_alive(std::uint64_t pid);
std::uint64_t current_pid();

// Removes the temporary files in dir whose writer is gone, the doubled-dot names of
// earlier versions included; with a target, only that file's (in a folder shared
// with other programs). Returns how many were removed; failures are ignored.
int remove_stale_temp_files(const std::filesystem::path& dir,
                            const std::function<bool(std::uint64_t)>& alive = process_alive,
                            std::string_view target = {});

}  // namespace qv::shell
