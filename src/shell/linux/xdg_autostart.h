// Start at login on a freedesktop desktop: an autostart entry in
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/facilities.h"

namespace qv::shell {

class XdgAutostart final : public AutostartRegistrar {
 public:
  // autostart_dir: the autostart folder; exe: the running program's path.
  XdgAutostart(std::filesystem::path autostart_dir, std::string identifier, std::string app_name,
               std::filesystem::path exe, std::vector<std::string> args);

  Result<void> enable() override;
  Result<void> disable() override;
  Result<bool> is_enabled() override;

  std::filesystem::path entry_path() const;
  // The entry's text as enable() writes it.
  std::string entry_text() const;

 private:
  // The last answer read from the entry, and the file it was read from: the
  // application info asks on every call, and reading the entry each time cost more
  // than the rest of the call.
  struct Seen {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    timespec ctime;
    bool enabled;
  };
  static bool same_file(const Seen& seen, const struct stat& st);

  std::filesystem::path dir_;
  std::string identifier_;
  std::string app_name_;
  std::filesystem::path exe_;
  std::vector<std::string> args_;
  std::filesystem::path entry_path_;
  std::optional<Seen> seen_;
};

// Desktop Entry escaping of one Exec argument: quoted, with `"`, `` ` ``, `$` and
// `\` backslash-escaped and `%` doubled.
std::string desktop_exec_quote(const std::string& arg);

// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart); empty when unknown.
std::filesystem::path default_autostart_dir();

}  // namespace qv::shell
