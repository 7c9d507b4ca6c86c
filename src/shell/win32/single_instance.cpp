// One instance per logon session: a named mutex in the session's local namespace
// keyed by the identifier, and a named pipe for the hand-off, open to the same
// user only.
#include "shell/single_instance.h"

#include <windows.h>

#include <sddl.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/guarded.h"
#include "shell/win32/os/wide.h"

namespace qv::shell {
namespace win32 {
namespace {

using Outcome = SingleInstance::Outcome;

constexpr int kReachAttempts = 40;
constexpr DWORD kReachIntervalMs = 25;
constexpr ULONGLONG kHandoffTimeoutMs = 10'000;
// A client sends everything as soon as it is connected; one that stalls must not
// keep the pipe for long.
constexpr ULONGLONG kPeerTimeoutMs = 5'000;
constexpr ULONGLONG kNoDeadline = ~0ULL;

// Message: magic, payload length, then the payload: argument count, the working
// directory and each argument, every text as a length and its UTF-8 bytes.
constexpr std::uint32_t kMagic = 0x31485651;  // "QVH1"
constexpr std::uint32_t kMaxMessage = 1u << 20;
constexpr std::uint32_t kMaxArgs = 4096;
constexpr char kAck = 1;
constexpr std::size_t kMaxIdentifier = 128;
// One instance is being served while the other waits for the next client.
constexpr DWORD kPipeInstances = 2;

const std::string kWhat = "bloqueo de instancia única";

std::string failure(const std::string& what) {
  DWORD code = GetLastError();
  return error_text(kWhat + ": " + what, code);
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

using Sid = std::vector<BYTE>;

std::optional<Sid> process_user(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return std::nullopt;
  Sid out(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(out.size()), out.data(), sid)) return std::nullopt;
  return out;
}

// SIDs have one binary form, so equal bytes are the same user.
bool runs_as(DWORD pid, const Sid& user) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  auto peer = process_user(process.get());
  return peer && *peer == user;
}

struct Names {
  std::wstring mutex;
  std::wstring pipe;
  std::wstring user_text;
  Sid user;
};

Result<Names> names_for(const std::string& identifier) {
  auto wide = widen(identifier);
  if (identifier.empty() || identifier.size() > kMaxIdentifier || !wide ||
      wide->find_first_of(std::wstring_view(L"\\\0", 2)) != std::wstring::npos) {
    return fail(kWhat + ": identificador no válido");
  }
  auto user = process_user(GetCurrentProcess());
  if (!user) return fail(failure("no se pudo leer el usuario del proceso"));
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->data(), &text)) {
    return fail(failure("no se pudo leer el usuario del proceso"));
  }
  std::wstring user_text(text);
  LocalFree(text);
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
    return fail(failure("no se pudo leer la sesión"));
  }
  Names names;
  names.mutex = L"Local\\" + *wide;
  // The session and the user in the name keep every logon of every user apart.
  names.pipe = L"\\\\.\\pipe\\" + *wide + L"-" + std::to_wstring(session) + L"-" + user_text;
  names.user_text = std::move(user_text);
  names.user = std::move(*user);
  return names;
}

// Identifiers held by this process: the mutex is recursive for its owning thread,
// so a second acquire here would otherwise look like a first.
std::mutex& held_guard() {
  static std::mutex m;
  return m;
}
std::set<std::string>& held() {
  static std::set<std::string> s;
  return s;
}

void put_u32(std::string& out, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

void put_text(std::string& out, const std::string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

std::optional<std::string> encode(const std::string& cwd, const std::vector<std::string>& args) {
  if (args.size() > kMaxArgs) return std::nullopt;
  std::size_t size = 4 + 4 + cwd.size();
  for (const auto& arg : args) size += 4 + arg.size();
  if (size > kMaxMessage) return std::nullopt;
  std::string message;
  message.reserve(8 + size);
  put_u32(message, kMagic);
  put_u32(message, static_cast<std::uint32_t>(size));
  put_u32(message, static_cast<std::uint32_t>(args.size()));
  put_text(message, cwd);
  for (const auto& arg : args) put_text(message, arg);
  return message;
}

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  std::optional<std::uint32_t> u32() {
    if (data_.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, data_.data(), 4);
    data_.remove_prefix(4);
    return value;
  }
  // Valid UTF-8 without NUL: what a command line or a folder name can hold.
  std::optional<std::string> text() {
    auto size = u32();
    if (!size || *size > data_.size()) return std::nullopt;
    std::string_view bytes = data_.substr(0, *size);
    if (bytes.find('\0') != std::string_view::npos || !widen(bytes)) return std::nullopt;
    data_.remove_prefix(*size);
    return std::string(bytes);
  }
  bool at_end() const { return data_.empty(); }

 private:
  std::string_view data_;
};

std::optional<Handoff> decode(std::string_view payload) {
  Reader reader(payload);
  auto count = reader.u32();
  if (!count || *count > kMaxArgs) return std::nullopt;
  auto cwd = reader.text();
  if (!cwd) return std::nullopt;
  Handoff handoff;
  handoff.cwd = std::move(*cwd);
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto arg = reader.text();
    if (!arg) return std::nullopt;
    handoff.args.push_back(std::move(*arg));
  }
  if (!reader.at_end()) return std::nullopt;
  return handoff;
}

std::string current_directory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring path(n, L'\0');
  n = GetCurrentDirectoryW(n, path.data());
  path.resize(n);
  return narrow(path).value_or(std::string());
}

enum class Io { Done, Failed, TimedOut, Stopped };

DWORD remaining(ULONGLONG deadline) {
  if (deadline == kNoDeadline) return INFINITE;
  ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// Ends an overlapped operation that was begun (started, or ERROR_IO_PENDING):
// its completion, the stop event (may be null) or the deadline, whichever comes first.
Io finish(HANDLE handle, OVERLAPPED& ov, HANDLE stop, ULONGLONG deadline, DWORD& bytes) {
  HANDLE events[2] = {ov.hEvent, stop};
  DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, remaining(deadline));
  if (waited == WAIT_OBJECT_0) {
    return GetOverlappedResult(handle, &ov, &bytes, FALSE) ? Io::Done : Io::Failed;
  }
  CancelIoEx(handle, &ov);
  // The system writes into ov until the operation has really ended.
  GetOverlappedResult(handle, &ov, &bytes, TRUE);
  if (waited == WAIT_OBJECT_0 + 1) return Io::Stopped;
  return waited == WAIT_TIMEOUT ? Io::TimedOut : Io::Failed;
}

Io transfer(bool write, HANDLE handle, HANDLE event, char* data, std::size_t size, HANDLE stop,
            ULONGLONG deadline) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD chunk = static_cast<DWORD>(size - done);
    BOOL started = write ? WriteFile(handle, data + done, chunk, nullptr, &ov)
                         : ReadFile(handle, data + done, chunk, nullptr, &ov);
    if (!started && GetLastError() != ERROR_IO_PENDING) return Io::Failed;
    DWORD bytes = 0;
    Io io = finish(handle, ov, stop, deadline, bytes);
    if (io != Io::Done) return io;
    if (bytes == 0) return Io::Failed;
    done += bytes;
  }
  return Io::Done;
}

struct State {
  std::string identifier;
  Names names;
  Handle mutex;
  Handle stop;
  std::thread server;
};

Result<Handle> create_instance(const Names& names, bool first) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Protected DACL: the current user only, nothing inherited.
  std::wstring sddl = L"D:P(A;;GA;;;" + names.user_text + L")";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return fail(failure("no se pudo preparar la tubería"));
  }
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = descriptor;
  // The first instance must be new: an existing pipe of that name is not ours.
  DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
  if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  Handle pipe(
      CreateNamedPipeW(names.pipe.c_str(), open_mode,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       kPipeInstances, 4096, 4096, 0, &attributes));
  DWORD code = GetLastError();
  LocalFree(descriptor);
  if (!pipe) {
    SetLastError(code);
    return fail(failure("no se pudo crear la tubería de traspaso"));
  }
  return pipe;
}

// One connection: the peer must be this user; a well-formed hand-off is posted, then
// acknowledged. Anything else is dropped without an answer.
void serve_one(HANDLE pipe, HANDLE event, HANDLE stop, const Sid& user,
               const std::function<void(Handoff)>& post) {
  ULONG client = 0;
  if (!GetNamedPipeClientProcessId(pipe, &client) || !runs_as(client, user)) return;
  ULONGLONG deadline = GetTickCount64() + kPeerTimeoutMs;
  char header[8];
  if (transfer(false, pipe, event, header, sizeof header, stop, deadline) != Io::Done) return;
  std::uint32_t magic = 0;
  std::uint32_t size = 0;
  std::memcpy(&magic, header, 4);
  std::memcpy(&size, header + 4, 4);
  if (magic != kMagic || size > kMaxMessage) return;
  std::string payload(size, '\0');
  if (transfer(false, pipe, event, payload.data(), size, stop, deadline) != Io::Done) return;
  auto handoff = decode(payload);
  if (!handoff) return;
  post(std::move(*handoff));
  char ack = kAck;
  deadline = GetTickCount64() + kPeerTimeoutMs;
  if (transfer(true, pipe, event, &ack, 1, stop, deadline) != Io::Done) return;
  // Disconnecting discards what the client has not read yet: wait for it to hang up.
  char spare = 0;
  (void)transfer(false, pipe, event, &spare, 1, stop, deadline);
}

void serve(const Names& names, HANDLE stop, Handle listening,
           const std::function<void(Handoff)>& post) {
  Handle connected_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle io_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!connected_event || !io_event) return;
  int failures = 0;
  while (listening && failures < 8) {
    OVERLAPPED ov{};
    ov.hEvent = connected_event.get();
    ResetEvent(ov.hEvent);
    BOOL connected = ConnectNamedPipe(listening.get(), &ov);
    DWORD error = connected ? ERROR_SUCCESS : GetLastError();
    Io io = Io::Done;
    if (error == ERROR_IO_PENDING) {
      DWORD bytes = 0;
      io = finish(listening.get(), ov, stop, kNoDeadline, bytes);
    } else if (error == ERROR_NO_DATA) {
      // The client came and went before we saw it.
      DisconnectNamedPipe(listening.get());
      failures = 0;
      continue;
    } else if (error != ERROR_SUCCESS && error != ERROR_PIPE_CONNECTED) {
      io = Io::Failed;
    }
    if (io == Io::Stopped) return;
    if (io != Io::Done) {
      DisconnectNamedPipe(listening.get());
      ++failures;
      continue;
    }
    failures = 0;
    Handle served = std::move(listening);
    auto next = create_instance(names, false);
    if (next) listening = std::move(next.value());
    // One connection's failure is its own: the pipe goes on serving the next.
    guarded("single_instance: conexión de traspaso",
            [&] { serve_one(served.get(), io_event.get(), stop, names.user, post); });
    DisconnectNamedPipe(served.get());
    if (!listening) listening = std::move(served);
    if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return;
  }
}

Result<Outcome> hand_over(const Names& names, const std::vector<std::string>& args) {
  auto message = encode(current_directory(), args);
  if (!message) return fail(kWhat + ": los argumentos son demasiado largos para el traspaso");
  Handle pipe;
  // The running instance may not be listening yet.
  for (int attempt = 0; attempt < kReachAttempts; ++attempt) {
    if (attempt > 0) Sleep(kReachIntervalMs);
    // Identification only: the running instance may not act as us.
    pipe = Handle(CreateFileW(
        names.pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) break;
  }
  if (!pipe) return Outcome::Unreachable;
  // Our arguments go to a server of this user only.
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !runs_as(server, names.user)) {
    return Outcome::Unreachable;
  }
  // Lets the running instance bring its window forward; only works while we may.
  AllowSetForegroundWindow(server);
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return fail(failure("no se pudo crear un evento"));
  ULONGLONG deadline = GetTickCount64() + kHandoffTimeoutMs;
  if (transfer(true, pipe.get(), event.get(), message->data(), message->size(), nullptr,
               deadline) == Io::Done) {
    char ack = 0;
    (void)transfer(false, pipe.get(), event.get(), &ack, 1, nullptr, deadline);
  }
  return Outcome::HandedOver;
}

class PipeInstance final : public SingleInstance {
 public:
  explicit PipeInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
  ~PipeInstance() override { release(); }

  // Hand-offs come on a thread of its own; each one is passed to post (which must
  // hand it to the UI thread) and acknowledged once posted.
  Result<void> listen(std::function<void(Handoff)> post) override;
  void release() override;

 private:
  std::unique_ptr<State> state_;
};

Result<Outcome> acquire_lock(const std::string& identifier, const std::vector<std::string>& args,
                             std::unique_ptr<SingleInstance>& primary) {
  auto names = names_for(identifier);
  if (!names) return fail(names.error());
  {
    std::lock_guard lock(held_guard());
    if (!held().contains(identifier)) {
      Handle mutex(CreateMutexW(nullptr, FALSE, names.value().mutex.c_str()));
      if (!mutex) return fail(failure("no se pudo crear el mutex"));
      DWORD waited = WaitForSingleObject(mutex.get(), 0);
      if (waited == WAIT_FAILED) return fail(failure("no se pudo tomar el mutex"));
      // A holder that was killed leaves the mutex abandoned, and so ours now.
      if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        auto state = std::make_unique<State>();
        state->identifier = identifier;
        state->names = std::move(names.value());
        state->mutex = std::move(mutex);
        held().insert(identifier);
        primary = std::make_unique<PipeInstance>(std::move(state));
        return Outcome::Primary;
      }
    }
  }
  return hand_over(names.value(), args);
}

}  // namespace

Result<void> PipeInstance::listen(std::function<void(Handoff)> post) {
  if (!state_) return fail(kWhat + ": el bloqueo ya se liberó");
  if (state_->server.joinable()) return fail(kWhat + ": ya se aceptan traspasos");
  Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop) return fail(failure("no se pudo crear un evento"));
  auto first = create_instance(state_->names, true);
  if (!first) return fail(first.error());
  try {
    state_->server =
        std::thread([names = &state_->names, stop = stop.get(), pipe = std::move(first.value()),
                     post = std::move(post)]() mutable {
          guarded("single_instance: hilo de traspaso",
                  [&] { serve(*names, stop, std::move(pipe), post); });
        });
  } catch (const std::system_error& error) {
    return fail(kWhat + ": no se pudo iniciar el hilo de traspaso: " + error.what());
  }
  state_->stop = std::move(stop);
  return {};
}

void PipeInstance::release() {
  if (!state_) return;
  if (state_->server.joinable()) {
    SetEvent(state_->stop.get());
    state_->server.join();
  }
  // Only the thread that took the mutex can release it. From any other, it stays
  // owned until that thread ends and is then abandoned, which acquire accepts.
  ReleaseMutex(state_->mutex.get());
  state_->mutex.reset();
  {
    std::lock_guard lock(held_guard());
    held().erase(state_->identifier);
  }
  state_.reset();
}

}  // namespace win32

Result<SingleInstance::Outcome> SingleInstance::acquire(const std::string& identifier,
                                                        const std::vector<std::string>& args,
                                                        std::unique_ptr<SingleInstance>& primary) {
  return win32::acquire_lock(identifier, args, primary);
}

}  // namespace qv::shell
