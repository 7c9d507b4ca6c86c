#include "shell/linux/xdg_autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "shell/atomic_file.h"
#include "shell/linux/os_error.h"
#include "shell/temp_files.h"

namespace qv::shell {
namespace {

constexpr std::string_view kBlanks = " \t\r";

// A desktop file's string value: the backslash is the value's own escape character,
// and line ends would end the value.
std::string escape_value(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Characters after which an Exec argument must be quoted.
bool needs_quoting(const std::string& arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  return arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
}

// Doubles % so no field code is expanded in a bare argument.
std::string bare_arg(const std::string& arg) {
  std::string out;
  for (char c : arg) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

bool writable_text(const std::string& s) {
  return s.find_first_of(std::string_view("\0\n\r", 3)) == std::string::npos;
}

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kBlanks);
  return std::string(s.substr(b, e - b + 1));
}

// True when the entry's [Desktop Entry] group carries a disabled mark.
bool disabled_mark(std::istream& in) {
  bool in_group = false;
  bool hidden = false;
  bool gnome_off = false;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t.front() == '#') continue;
    if (t.front() == '[') {
      in_group = t == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(std::string_view(t).substr(0, eq));
    std::string value = trim(std::string_view(t).substr(eq + 1));
    // The last occurrence of a key wins, as in the desktop's own readers.
    if (key == "Hidden") hidden = value == "true";
    if (key == "X-GNOME-Autostart-enabled") gnome_off = value == "false";
  }
  return hidden || gnome_off;
}

// mkdir -p with mode 0755 for the folders it creates.
Result<void> make_folders(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0755) == 0 || errno == EEXIST) continue;
    return fail(error_text("no se pudo crear la carpeta " + partial.string(), errno));
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    return fail(error_text("no se pudo crear la carpeta " + dir.string(), errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    return fail(error_text("no se pudo crear la carpeta " + dir.string(), ENOTDIR));
  }
  return {};
}

}  // namespace

std::string desktop_exec_quote(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::filesystem::path default_autostart_dir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::filesystem::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".config" / "autostart";
  }
  return {};
}

XdgAutostart::XdgAutostart(std::filesystem::path autostart_dir, std::string identifier,
                           std::string app_name, std::filesystem::path exe,
                           std::vector<std::string> args)
    : dir_(std::move(autostart_dir)),
      identifier_(std::move(identifier)),
      app_name_(std::move(app_name)),
      exe_(std::move(exe)),
      args_(std::move(args)),
      entry_path_(dir_ / (identifier_ + ".desktop")) {}

std::filesystem::path XdgAutostart::entry_path() const {
  return entry_path_;
}

constexpr time_t kStillSeconds = 2;

// Any write, rename over or change of the entry moves its change time, so a file
// that matches in all of these still holds what was read from it.
bool XdgAutostart::same_file(const Seen& seen, const struct stat& st) {
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return seen.dev == st.st_dev && seen.ino == st.st_ino && seen.size == st.st_size &&
         same(seen.mtime, st.st_mtim) && same(seen.ctime, st.st_ctim);
}

std::string XdgAutostart::entry_text() const {
  std::string exec = desktop_exec_quote(exe_.string());
  for (const auto& arg : args_) {
    exec += ' ';
    exec += needs_quoting(arg) ? desktop_exec_quote(arg) : bare_arg(arg);
  }
  // No X-GNOME-Autostart-enabled key: turning off removes the entry instead. The
  // icon is the installed one, named after the identifier like the desktop entry.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         escape_value(app_name_) +
         "\n"
         "Icon=" +
         escape_value(identifier_) +
         "\n"
         "Exec=" +
         escape_value(exec) +
         "\n"
         "Terminal=false\n";
}

Result<void> XdgAutostart::enable() {
  if (dir_.empty()) return fail("no se conoce la carpeta de inicio automático");
  const std::string exe = exe_.string();
  if (exe.empty() || !writable_text(exe)) {
    return fail("la ruta del programa no puede estar vacía ni contener saltos de línea ni NUL");
  }
  for (const auto& arg : args_) {
    if (!writable_text(arg)) {
      return fail("los argumentos de inicio no pueden contener saltos de línea ni NUL");
    }
  }
  if (auto made = make_folders(dir_); !made) return made;
  // The folder is shared: only what a killed write of this entry left goes.
  (void)remove_stale_temp_files(dir_, process_alive, entry_path().filename().string());
  return write_file_atomically(entry_path(), entry_text());
}

Result<void> XdgAutostart::disable() {
  if (dir_.empty()) return {};
  const auto path = entry_path();
  if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return {};
  return fail(error_text("no se pudo borrar " + path.string(), errno));
}

Result<bool> XdgAutostart::is_enabled() {
  if (dir_.empty()) return false;
  const auto& path = entry_path_;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    seen_.reset();
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return fail(error_text("no se pudo leer " + path.string(), errno));
  }
  if (seen_ && same_file(*seen_, st)) return seen_->enabled;
  seen_.reset();
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (!S_ISREG(st.st_mode)) return fail("no se pudo leer " + path.string() + ": no es un archivo");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error_text("no se pudo leer " + path.string(), errno));
  bool disabled = disabled_mark(in);
  if (in.bad()) return fail("no se pudo leer " + path.string());
  // File times move in coarse steps (a clock tick, or seconds on some file systems):
  // an entry changed within the last seconds could change again without moving them,
  // so it is read again until it has been still for longer than any step.
  if (now.tv_sec - st.st_ctim.tv_sec > kStillSeconds) {
    seen_ = Seen{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, !disabled};
  }
  return !disabled;
}

}  // namespace qv::shell
