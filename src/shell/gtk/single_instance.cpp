// One instance per user login: a lock file held with flock and a Unix socket for
// the hand-off, both in a private runtime folder.
#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include <gio/gio.h>

#include "shell/guarded.h"
#include "shell/linux/os_error.h"

namespace qv::shell {
namespace gtk {
namespace {

using Outcome = SingleInstance::Outcome;

// A second launch can find the lock taken before the first has bound its socket. Forty tries 25 ms
// apart give it about one second.
constexpr int kReachAttempts = 40;
constexpr auto kReachInterval = std::chrono::milliseconds(25);
constexpr int kHandoffTimeoutSeconds = 10;

// Accepts a folder that already exists, but puts it through the same checks as a new one. lstat
// looks at a symlink itself, so a link fails the directory test. Any group or other permission bit
// refuses it: 0700 passes, while 0750 leaves 050 under the mask and fails.
Result<void> private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(error_text(path, errno));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(error_text(path, errno));
  // Someone else's folder (or a symlink planted in /tmp) must never hold our lock.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return fail(path + ": la carpeta no es privada de este usuario");
  }
  return {};
}

bool fill_address(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The terminating NUL must fit as well: with Linux's 108-byte sun_path, the longest path
  // accepted is 107 bytes.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Returns a connected descriptor that the caller must close, or -1 for any failure, which the
// caller treats as "not ready yet" and tries again.
int connect_to(const std::string& path) {
  sockaddr_un addr{};
  if (!fill_address(path, addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The kernel supplies the peer's user id, so it does not depend on anything the other side sends.
// Both ends use this: the sender before it writes, the receiver before it reads.
bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// The first variable that is set and not empty wins; with neither, the hand-off carries an empty
// token.
std::string startup_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return {};
}

void hand_over(int fd, const std::vector<std::string>& args) {
  // Only the running instance of the same user may receive our arguments.
  if (!peer_is_us(fd)) return;
  std::error_code ec;
  // The error_code form does not throw if the working folder has been removed; the hand-off then
  // carries an empty path.
  std::string cwd = std::filesystem::current_path(ec).string();
  // The receiver reads a single line, so the newline marks the end of the message.
  std::string text = encode_handoff(Handoff{args, cwd, startup_token()}) + "\n";
  // The limit applies to each send and to the wait for the answer, so a stuck instance cannot hold
  // this launch for ever.
  timeval timeout{kHandoffTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::size_t sent = 0;
  while (sent < text.size()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
  char ack = 0;
  (void)::recv(fd, &ack, 1, 0);  // the instance answers once it has taken the hand-off
}

// The runtime folder for the lock: created 0700 and checked to be ours.
Result<std::string> runtime_folder(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset or relative value is passed over, and so is a folder that fails the privacy check.
  // The fallback in /tmp has the user id in its name, for example ending in "-1000", so that users
  // do not collide.
  if (runtime != nullptr && runtime[0] == '/') {
    std::string path = std::string(runtime) + "/" + identifier;
    if (private_folder(path)) return path;
  }
  std::string fallback = "/tmp/" + identifier + "-" + std::to_string(::getuid());
  auto made = private_folder(fallback);
  if (!made) return fail(made.error());
  return fallback;
}

// Owns the lock descriptor and the listening socket. The instance stays primary for as long as
// lock_fd_ is open, so this object must live as long as the program should count as running.
class LockFileInstance final : public SingleInstance {
 public:
  LockFileInstance(std::string dir, int lock_fd) : dir_(std::move(dir)), lock_fd_(lock_fd) {}
  ~LockFileInstance() override { release(); }

  // Hand-offs come on the main loop.
  Result<void> listen(std::function<void(Handoff)> on_handoff) override;
  void release() override;
  void set_listen_fd(int fd) { listen_fd_ = fd; }

 private:
  std::string dir_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  GSocketService* service_ = nullptr;
  std::function<void(Handoff)> on_handoff_;
};

// A hand-off connection while its line is read: answered and closed however its
// message turns out, so that the sender never waits for its time-out.
struct Read {
  // Takes its own reference, since the read finishes after the "incoming" signal has returned.
  Read(LockFileInstance* self, GSocketConnection* connection)
      : self(self), connection(G_SOCKET_CONNECTION(g_object_ref(connection))) {}
  // A copy would answer, close and unreference the same connection twice.
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;
  ~Read() {
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    // This byte is the answer hand_over() waits for. Errors are ignored, as the sender may already
    // have left.
    g_output_stream_write_all(out, "1", 1, nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
  }

  LockFileInstance* self;
  GSocketConnection* connection;
};

// Whoever gets the file lock is the primary and binds the socket; any other launch connects to
// that socket and passes its arguments on. The lock alone decides, so a socket file left behind
// does not make a dead instance look alive. `primary` is set only for Outcome::Primary.
Result<Outcome> acquire_lock(const std::string& identifier, const std::vector<std::string>& args,
                             std::unique_ptr<SingleInstance>& primary) {
  auto dir = runtime_folder(identifier);
  if (!dir) return fail("bloqueo de instancia única: " + dir.error());
  std::string lock_path = dir.value() + "/lock";
  std::string socket_path = dir.value() + "/socket";
  sockaddr_un probe{};
  // Checked before the lock is taken, so filling in the same path again for bind cannot fail.
  if (!fill_address(socket_path, probe))
    return fail("bloqueo de instancia única: ruta demasiado larga");

  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the lock held after this one ends.
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(error_text("bloqueo de instancia única", errno));
  // The kernel drops the lock with the process, so a killed instance never blocks.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // From here the object owns the descriptor, so the error return below also gives up the lock.
    auto self = std::make_unique<LockFileInstance>(dir.value(), fd);
    ::unlink(socket_path.c_str());  // left by an instance that was killed
    int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    fill_address(socket_path, addr);
    // The socket already listens before listen() attaches it to the main loop; launches that
    // connect in between wait in the backlog of 64.
    if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd, 64) != 0) {
      std::string text = error_text("bloqueo de instancia única", errno);
      if (listen_fd >= 0) ::close(listen_fd);
      return fail(text);
    }
    self->set_listen_fd(listen_fd);
    primary = std::move(self);
    return Outcome::Primary;
  }
  // Saved first, because close may overwrite errno.
  int held_errno = errno;
  ::close(fd);
  // EWOULDBLOCK alone means another process holds the lock; anything else is a real failure.
  if (held_errno != EWOULDBLOCK) {
    return fail(error_text("bloqueo de instancia única", held_errno));
  }

  for (int attempt = 0; attempt < kReachAttempts; ++attempt) {
    int peer = connect_to(socket_path);
    if (peer >= 0) {
      hand_over(peer, args);
      ::close(peer);
      return Outcome::HandedOver;
    }
    std::this_thread::sleep_for(kReachInterval);
  }
  return Outcome::Unreachable;
}

}  // namespace

// Takes over the descriptor that acquire_lock() bound, so it can succeed only once per instance.
// The callback is stored before the service starts, so it is in place for the first connection.
Result<void> LockFileInstance::listen(std::function<void(Handoff)> on_handoff) {
  on_handoff_ = std::move(on_handoff);
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(listen_fd_, &error);
  if (socket == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return fail("bloqueo de instancia única: " + text);
  }
  listen_fd_ = -1;  // owned by the GSocket now
  service_ = g_socket_service_new();
  if (!g_socket_listener_add_socket(G_SOCKET_LISTENER(service_), socket, nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    g_object_unref(socket);
    return fail("bloqueo de instancia única: " + text);
  }
  // The listener holds its own reference by now, so ours is dropped.
  g_object_unref(socket);
  g_signal_connect(
      service_, "incoming",
      G_CALLBACK(
          +[](GSocketService*, GSocketConnection* connection, GObject*, gpointer self) -> gboolean {
            return guarded("single_instance: conexión de traspaso", TRUE, [&] {
              GSocket* peer = g_socket_connection_get_socket(connection);
              if (!peer_is_us(g_socket_get_fd(peer))) return TRUE;  // dropped: another user
              auto read = std::make_unique<Read>(static_cast<LockFileInstance*>(self), connection);
              GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
              GDataInputStream* data = g_data_input_stream_new(in);
              // Gives our reference on the reader to the connection, so the two are freed
              // together.
              g_object_set_data_full(G_OBJECT(connection), "qv-reader", data, g_object_unref);
              // The callback takes ownership of the Read. Its destructor runs after the handler,
              // so the sender is answered only once the hand-off has been dealt with, and also
              // when the line is missing or cannot be decoded.
              g_data_input_stream_read_line_async(
                  data, G_PRIORITY_DEFAULT, nullptr,
                  [](GObject* source, GAsyncResult* result, gpointer p) {
                    std::unique_ptr<Read> read(static_cast<Read*>(p));
                    guarded("single_instance: mensaje de traspaso", [&] {
                      gsize length = 0;
                      char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source),
                                                                        result, &length, nullptr);
                      std::optional<Handoff> handoff;
                      // Null on a read error or when the sender closed without writing anything.
                      if (line != nullptr) {
                        auto decoded = decode_handoff(std::string_view(line, length));
                        if (decoded) handoff = std::move(decoded.value());
                      }
                      g_free(line);
                      if (handoff && read->self->on_handoff_) {
                        read->self->on_handoff_(std::move(*handoff));
                      }
                    });
                  },
                  read.release());
              return TRUE;
            });
          }),
      this);
  g_socket_service_start(service_);
  return {};
}

// Can be called more than once, as the destructor does after an explicit call: each handle is
// reset once it is let go. After listen() the service owns the socket, so the listen_fd_ branch
// serves only an instance that did not get that far.
void LockFileInstance::release() {
  if (service_ != nullptr) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
    service_ = nullptr;
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
  // The socket file goes while the lock is still held. In the other order, a new instance could
  // take the lock and bind its own socket, and this would delete it.
  if (lock_fd_ >= 0) {
    ::unlink((dir_ + "/socket").c_str());
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace gtk

Result<SingleInstance::Outcome> SingleInstance::acquire(const std::string& identifier,
                                                        const std::vector<std::string>& args,
                                                        std::unique_ptr<SingleInstance>& primary) {
  return gtk::acquire_lock(identifier, args, primary);
}

}  // namespace qv::shell
