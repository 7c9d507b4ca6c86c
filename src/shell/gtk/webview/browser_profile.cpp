#include "shell/gtk/webview/browser_profile.h"

#include <glib-unix.h>
#include <glib/gstdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace qv::shell::gtk {
namespace {

struct ProcessEntry {
  pid_t parent = 0;
  std::string name;
};

// /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold spaces and parentheses.
bool read_stat(const std::filesystem::path& file, ProcessEntry& entry) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  entry.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  return static_cast<bool>(rest >> state >> entry.parent);
}

// The engine's processes below this one, those a sandbox launcher started included.
// Anything else the program started (a browser for a link, say) is not waited for.
std::vector<pid_t> engine_processes() {
  std::map<pid_t, ProcessEntry> all;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = dir.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessEntry entry;
    if (read_stat(dir.path() / "stat", entry)) all.emplace(std::stoi(name), std::move(entry));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> parents{getpid()};
  while (!parents.empty()) {
    pid_t parent = parents.back();
    parents.pop_back();
    for (const auto& [pid, entry] : all) {
      if (entry.parent != parent || pid == parent) continue;
      parents.push_back(pid);
      if (entry.name.rfind("WebKit", 0) == 0) found.push_back(pid);
    }
  }
  return found;
}

}  // namespace

Result<WebKitWebsiteDataManager*> open_browser_profile(const std::string& identifier) {
  std::filesystem::path data =
      std::filesystem::path(g_get_user_data_dir()) / identifier / "webview";
  std::filesystem::path cache =
      std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
  // The cookie database is opened in this folder, which the engine does not make.
  if (g_mkdir_with_parents(data.c_str(), 0700) != 0) {
    return fail("no se pudo crear la carpeta del perfil del navegador " + data.string());
  }
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  if (manager == nullptr) return fail("no se pudo crear el perfil del navegador");
  // Without a file the engine keeps cookies in memory only, and a login ends with
  // the program.
  std::string cookies = (data / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

EngineExitWait::EngineExitWait() {
  for (pid_t pid : engine_processes()) {
    // By system call: the C library's header declares it without C linkage.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) pidfds_.push_back(fd);
  }
}

EngineExitWait::~EngineExitWait() {
  for (int fd : pidfds_) close(fd);
}

bool EngineExitWait::wait(std::chrono::milliseconds limit) {
  if (pidfds_.empty()) return true;
  struct State {
    GMainLoop* loop;
    std::size_t running;
    bool in_time = true;
  } state{g_main_loop_new(nullptr, FALSE), pidfds_.size()};
  std::vector<GSource*> sources;
  for (int fd : pidfds_) {
    // A pidfd turns readable once its process has ended.
    GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                            auto* s = static_cast<State*>(data);
                            if (--s->running == 0) g_main_loop_quit(s->loop);
                            return G_SOURCE_REMOVE;
                          }),
                          &state, nullptr);
    sources.push_back(source);
  }
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        s->in_time = false;
        g_main_loop_quit(s->loop);
        return G_SOURCE_REMOVE;
      },
      &state, nullptr);
  sources.push_back(timer);
  for (GSource* source : sources) g_source_attach(source, nullptr);
  g_main_loop_run(state.loop);
  for (GSource* source : sources) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_main_loop_unref(state.loop);
  return state.in_time;
}

}  // namespace qv::shell::gtk
