#include "shell/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include "shell/linux/os_error.h"
#include "shell/temp_files.h"

namespace qv::shell {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

std::string temp_name(const std::string& base) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  return temp_file_name(base, current_pid(), counter++, static_cast<std::uint32_t>(rng()));
}

}  // namespace

bool process_alive(std::uint64_t pid) {
  if (pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX)) return false;
  // EPERM: it runs, as another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::uint64_t current_pid() {
  return static_cast<std::uint64_t>(::getpid());
}

Result<void> write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const auto temp = dir / temp_name(path.filename().string());
  const std::string where = path.string();

  Fd file;
  file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file.fd < 0) return fail(error_text("no se pudo crear " + temp.string(), errno));

  auto discard = [&](const std::string& what, int err) -> Result<void> {
    if (file.fd >= 0) ::close(file.release());
    ::unlink(temp.c_str());
    return fail(error_text(what + " " + where, err));
  };

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(file.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return discard("no se pudo escribir", errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(file.fd) != 0) return discard("no se pudo volcar a disco", errno);
  if (::close(file.release()) != 0) return discard("no se pudo cerrar", errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return discard("no se pudo reemplazar", errno);

  // The rename itself must reach the disk, or a crash may bring back the old file.
  Fd folder;
  folder.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0 || ::fsync(folder.fd) != 0) {
    return fail(error_text("no se pudo volcar a disco la carpeta de " + where, errno));
  }
  return {};
}

}  // namespace qv::shell
