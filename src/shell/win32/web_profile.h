// The web view's profile (cookies, cache, storage: tens to hundreds of MB) lives in
// the local application data folder, which a domain profile does not copy at every
// logon; the small state files stay in the roaming data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::shell::win32 {

// <LocalAppData>\<identifier>\webview, with the profile of earlier builds moved there
// from the roaming data folder first (move_old_profile); none when the system gives
// no local folder.
std::optional<std::filesystem::path> web_profile_dir_for(const std::string& identifier);

// Moves old to profile when old is a folder and profile does not exist, so that a
// login made with an earlier build is kept. Only as a rename: across volumes the move
// fails and both stay as they were (the engine then starts a fresh profile), never a
// copy that could stop halfway. True when it moved.
bool move_old_profile(const std::filesystem::path& old, const std::filesystem::path& profile);

}  // namespace qv::shell::win32
