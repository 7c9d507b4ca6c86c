// The single-instance lock between real processes: the hand-off, a holder that does
// not listen, a killed holder, and what arrives on the pipe that is not a hand-off.
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shell/command_line.h"
#include "shell/win32/os/wide.h"
#include "support/child.h"

namespace qv::shell::win32 {
namespace {

using Outcome = SingleInstance::Outcome;

// Exit codes of the sender child: kSent + the outcome, or one of the failures.
constexpr int kSent = 10;
constexpr int kFailed = 3;
constexpr int kNotListening = 4;
constexpr int kNotPrimary = 2;
constexpr DWORD kWaitMs = 20'000;

std::string new_identifier() {
  static int n = 0;
  return "qv.test." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++n);
}

std::wstring wide(const std::string& text) {
  return widen(text).value();
}

HANDLE named_event(const std::string& identifier, const char* what) {
  return CreateEventW(nullptr, TRUE, FALSE, wide("Local\\" + identifier + "." + what).c_str());
}

struct Event {
  explicit Event(HANDLE h) : handle(h) {}
  ~Event() {
    if (handle) CloseHandle(handle);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE handle;
};

nlohmann::json record(const Handoff& handoff) {
  return {{"cwd", handoff.cwd}, {"args", handoff.args}};
}

// Holder: takes the lock, listens, writes each hand-off as a line of JSON to a file
// and ends after the given number of them. Args: identifier, file, count.
const bool holder_registered = test::register_child("lock-holder", [](const auto& args) {
  const std::string& identifier = args.at(0);
  std::unique_ptr<SingleInstance> instance;
  auto outcome = SingleInstance::acquire(identifier, {}, instance);
  if (!outcome) std::fprintf(stderr, "lock-holder: %s\n", outcome.error().c_str());
  if (!outcome || outcome.value() != Outcome::Primary) return kNotPrimary;
  Event done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::ofstream out(std::filesystem::path(wide(args.at(1))), std::ios::binary);
  int left = std::stoi(args.at(2));
  auto listening = instance->listen([&](Handoff handoff) {
    out << record(handoff).dump() << "\n" << std::flush;
    if (--left == 0) SetEvent(done.handle);
  });
  if (!listening) {
    std::fprintf(stderr, "lock-holder: %s\n", listening.error().c_str());
    return kNotListening;
  }
  Event ready(named_event(identifier, "ready"));
  SetEvent(ready.handle);
  WaitForSingleObject(done.handle, INFINITE);
  instance->release();
  return 0;
});

// Holds the lock without listening until told to quit. Args: identifier.
const bool silent_registered = test::register_child("lock-silent", [](const auto& args) {
  const std::string& identifier = args.at(0);
  std::unique_ptr<SingleInstance> instance;
  auto outcome = SingleInstance::acquire(identifier, {}, instance);
  if (!outcome || outcome.value() != Outcome::Primary) return kNotPrimary;
  Event quit(named_event(identifier, "quit"));
  Event ready(named_event(identifier, "ready"));
  SetEvent(ready.handle);
  WaitForSingleObject(quit.handle, INFINITE);
  return 0;
});

// A second launch from the given folder. Args: identifier, folder, then what it hands
// over (read from the wide command line, so any text arrives intact).
const bool sender_registered = test::register_child("lock-sender", [](const auto& args) {
  auto line = command_line(0, nullptr);
  // program, --qv-child, the mode's name, identifier, folder, the rest
  std::vector<std::string> handed(line.begin() + 5, line.end());
  if (!SetCurrentDirectoryW(wide(line.at(4)).c_str())) return kFailed;
  std::unique_ptr<SingleInstance> instance;
  auto outcome = SingleInstance::acquire(args.at(0), handed, instance);
  if (!outcome) return kFailed;
  if (instance && !instance->listen([](Handoff) {})) return kNotListening;
  return kSent + static_cast<int>(outcome.value());
});

int send_from_child(const std::string& identifier, const std::string& folder,
                    const std::vector<std::string>& handed) {
  std::vector<std::string> args = {identifier, folder};
  args.insert(args.end(), handed.begin(), handed.end());
  auto sender = test::start_child("lock-sender", args);
  auto code = sender.wait(kWaitMs);
  return code ? static_cast<int>(*code) : -1;
}

// Waits for a child's ready event; false when the child ended first.
// Says how a child that never got ready ended, so that a failure names its cause.
testing::AssertionResult wait_ready(HANDLE ready, test::Child& child) {
  HANDLE events[2] = {ready, child.handle()};
  DWORD woke = WaitForMultipleObjects(2, events, FALSE, kWaitMs);
  if (woke == WAIT_OBJECT_0) return testing::AssertionSuccess();
  if (woke == WAIT_OBJECT_0 + 1) {
    return testing::AssertionFailure() << "the child ended first, with code " << *child.wait(0);
  }
  return testing::AssertionFailure() << "the child was not ready in time";
}

std::filesystem::path temp_dir() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  return std::filesystem::path(std::wstring(buffer, n));
}

std::vector<nlohmann::json> read_records(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

// A holder child that listens, and the file it writes hand-offs to.
struct Holder {
  Holder(const std::string& identifier, int count)
      : ready(named_event(identifier, "ready")),
        file(temp_dir() / (identifier + ".handoffs")),
        child(test::start_child(
            "lock-holder", {identifier, narrow(file.wstring()).value(), std::to_string(count)})) {}
  ~Holder() {
    child.kill();
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  Event ready;
  std::filesystem::path file;
  test::Child child;
};

// A folder with a name that needs more than one code page.
struct Folder {
  explicit Folder(const std::string& identifier)
      : path(temp_dir() / wide("carpeta ñandú ☃ " + identifier)) {
    std::filesystem::create_directory(path);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  std::string text() const { return narrow(path.wstring()).value(); }
  std::filesystem::path path;
};

// The hand-off pipe's name as the lock makes it: identifier, logon session, user.
std::wstring pipe_name(const std::string& identifier) {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  wchar_t* sid = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid);
  std::wstring sid_text(sid);
  LocalFree(sid);
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return L"\\\\.\\pipe\\" + wide(identifier) + L"-" + std::to_wstring(session) + L"-" + sid_text;
}

const std::vector<std::string> kHanded = {
    "--abrir", "chat con espacios", "ñandú ☃ 𝄞", "", "comillas \"dentro\"", "C:\\ruta\\final\\",
};

TEST(SingleInstance, SecondLaunchHandsItsArgumentsAndFolderToTheHolder) {
  std::string identifier = new_identifier();
  Holder holder(identifier, 1);
  ASSERT_TRUE(wait_ready(holder.ready.handle, holder.child));
  Folder folder(identifier);

  EXPECT_EQ(send_from_child(identifier, folder.text(), kHanded),
            kSent + static_cast<int>(Outcome::HandedOver));
  ASSERT_EQ(holder.child.wait(kWaitMs), 0u);
  auto records = read_records(holder.file);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], record(Handoff{kHanded, folder.text()}));
}

TEST(SingleInstance, HolderInThisProcessTakesHandOffsAndGivesTheLockUp) {
  // Both ways of giving the lock up: release() and the destructor.
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destructor" : "release");
    std::string identifier = new_identifier();
    std::unique_ptr<SingleInstance> instance;
    auto outcome = SingleInstance::acquire(identifier, {}, instance);
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_EQ(outcome.value(), Outcome::Primary);
    ASSERT_TRUE(instance);
    std::vector<Handoff> received;
    Event posted(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto listening = instance->listen([&](Handoff handoff) {
      received.push_back(std::move(handoff));
      SetEvent(posted.handle);
    });
    ASSERT_TRUE(listening) << listening.error();
    Folder folder(identifier);

    EXPECT_EQ(send_from_child(identifier, folder.text(), kHanded),
              kSent + static_cast<int>(Outcome::HandedOver));
    ASSERT_EQ(WaitForSingleObject(posted.handle, 0), WAIT_OBJECT_0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args, kHanded);
    EXPECT_EQ(received[0].cwd, folder.text());

    // A second acquire in the holding process is a second launch too.
    ResetEvent(posted.handle);
    std::unique_ptr<SingleInstance> second;
    auto again = SingleInstance::acquire(identifier, {"--otra"}, second);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), Outcome::HandedOver);
    EXPECT_FALSE(second);
    ASSERT_EQ(WaitForSingleObject(posted.handle, 0), WAIT_OBJECT_0);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].args, std::vector<std::string>{"--otra"});

    if (destroy) {
      instance.reset();
    } else {
      instance->release();
    }
    // The pipe is gone, and the next process is the first again.
    HANDLE pipe = CreateFileW(pipe_name(identifier).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(pipe, INVALID_HANDLE_VALUE);
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    EXPECT_EQ(send_from_child(identifier, folder.text(), {}),
              kSent + static_cast<int>(Outcome::Primary));
  }
}

TEST(SingleInstance, AHandOffWhoseTakerThrowsIsDroppedAndTheNextIsTaken) {
  std::string identifier = new_identifier();
  std::unique_ptr<SingleInstance> instance;
  auto outcome = SingleInstance::acquire(identifier, {}, instance);
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_EQ(outcome.value(), Outcome::Primary);
  // Touched on the pipe's thread only, and read here once it has been joined.
  int calls = 0;
  std::vector<Handoff> received;
  Event posted(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  testing::internal::CaptureStderr();
  auto listening = instance->listen([&](Handoff handoff) {
    if (++calls == 1) throw std::runtime_error("el receptor falló");
    received.push_back(std::move(handoff));
    SetEvent(posted.handle);
  });
  ASSERT_TRUE(listening) << listening.error();
  Folder folder(identifier);

  // The first sender is let go unanswered, which is no failure of its own.
  EXPECT_EQ(send_from_child(identifier, folder.text(), {"--primero"}),
            kSent + static_cast<int>(Outcome::HandedOver));
  EXPECT_EQ(send_from_child(identifier, folder.text(), kHanded),
            kSent + static_cast<int>(Outcome::HandedOver));
  EXPECT_EQ(WaitForSingleObject(posted.handle, kWaitMs), WAIT_OBJECT_0);
  instance->release();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "fallo en single_instance: conexión de traspaso: el receptor falló\n");
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args, kHanded);
}

TEST(SingleInstance, SecondLaunchGivesUpWhenTheHolderDoesNotListen) {
  std::string identifier = new_identifier();
  Event ready(named_event(identifier, "ready"));
  Event quit(named_event(identifier, "quit"));
  auto holder = test::start_child("lock-silent", {identifier});
  ASSERT_TRUE(wait_ready(ready.handle, holder));

  ULONGLONG start = GetTickCount64();
  std::unique_ptr<SingleInstance> instance;
  auto outcome = SingleInstance::acquire(identifier, {"--abrir"}, instance);
  ULONGLONG elapsed = GetTickCount64() - start;
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome.value(), Outcome::Unreachable);
  EXPECT_FALSE(instance);
  // It kept trying for the whole window (39 pauses of 25 ms), not just once.
  EXPECT_GE(elapsed, 900u);

  SetEvent(quit.handle);
  EXPECT_EQ(holder.wait(kWaitMs), 0u);
}

TEST(SingleInstance, KilledHolderDoesNotBlockTheNextStart) {
  // With another handle open the mutex outlives the holder and is found abandoned;
  // without one it is gone with the holder.
  for (bool keep_mutex : {false, true}) {
    SCOPED_TRACE(keep_mutex ? "abandoned mutex" : "mutex gone");
    std::string identifier = new_identifier();
    Holder holder(identifier, 1);
    ASSERT_TRUE(wait_ready(holder.ready.handle, holder.child));
    Event kept(keep_mutex ? OpenMutexW(SYNCHRONIZE, FALSE, wide("Local\\" + identifier).c_str())
                          : nullptr);
    if (keep_mutex) {
      ASSERT_TRUE(kept.handle);
    }
    holder.child.kill();

    std::unique_ptr<SingleInstance> instance;
    auto outcome = SingleInstance::acquire(identifier, {}, instance);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome.value(), Outcome::Primary);
    ASSERT_TRUE(instance);
    auto listening = instance->listen([](Handoff) {});
    EXPECT_TRUE(listening) << listening.error();
  }
}

std::string u32(std::uint32_t value) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &value, 4);
  return out;
}

std::string text(const std::string& bytes) {
  return u32(static_cast<std::uint32_t>(bytes.size())) + bytes;
}

constexpr std::uint32_t kMagic = 0x31485651;

std::string framed(const std::string& payload) {
  return u32(kMagic) + u32(static_cast<std::uint32_t>(payload.size())) + payload;
}

enum class Answer { Ack, HungUp, Silent };

// Connects to the holder's pipe, writes bytes and, unless told to hang up at once,
// reads what the holder answers.
Answer talk(const std::wstring& pipe, const std::string& bytes, bool hang_up) {
  HANDLE h = INVALID_HANDLE_VALUE;
  for (;;) {
    h = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY) break;
    if (!WaitNamedPipeW(pipe.c_str(), kWaitMs)) break;
  }
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << system_message(GetLastError());
  if (h == INVALID_HANDLE_VALUE) return Answer::Silent;
  Event io(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED ov{};
  ov.hEvent = io.handle;
  DWORD n = 0;
  if (!bytes.empty()) {
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &ov);
    if (ok || GetLastError() == ERROR_IO_PENDING) GetOverlappedResult(h, &ov, &n, TRUE);
  }
  Answer answer = Answer::HungUp;
  if (!hang_up) {
    char ack = 0;
    ov = OVERLAPPED{};
    ov.hEvent = io.handle;
    BOOL ok = ReadFile(h, &ack, 1, nullptr, &ov);
    if (ok || GetLastError() == ERROR_IO_PENDING) {
      if (WaitForSingleObject(io.handle, kWaitMs) != WAIT_OBJECT_0) {
        answer = Answer::Silent;
        CancelIoEx(h, &ov);
        GetOverlappedResult(h, &ov, &n, TRUE);
      } else if (GetOverlappedResult(h, &ov, &n, FALSE) && n == 1) {
        answer = Answer::Ack;
      }
    }
  }
  CloseHandle(h);
  return answer;
}

TEST(SingleInstance, HolderDropsWhatIsNotAHandOffAndKeepsServing) {
  std::string identifier = new_identifier();
  Holder holder(identifier, 2);
  ASSERT_TRUE(wait_ready(holder.ready.handle, holder.child));
  std::wstring pipe = pipe_name(identifier);

  const std::string well_formed = u32(1) + text("C:\\aquí") + text("--abrir");
  struct Case {
    const char* name;
    std::string bytes;
    bool hang_up;  // the holder cannot answer a message it never got whole
  };
  const Case cases[] = {
      {"nothing at all", "", true},
      {"half a header", u32(kMagic).substr(0, 3), true},
      {"cut short", framed(well_formed).substr(0, 12), true},
      {"wrong magic",
       u32(0x12345678) + u32(static_cast<std::uint32_t>(well_formed.size())) + well_formed, false},
      {"length over the bound", u32(kMagic) + u32((1u << 20) + 1), false},
      {"too many arguments", framed(u32(5000) + text("C:\\")), false},
      {"fewer arguments than counted", framed(u32(2) + text("C:\\") + text("a")), false},
      {"text past the end", framed(u32(0) + u32(1000) + "C:\\"), false},
      {"invalid UTF-8", framed(u32(0) + text("C:\\\xff\xfe")), false},
      {"NUL inside an argument", framed(u32(1) + text("C:\\") + text(std::string("a\0b", 3))),
       false},
      {"bytes after the last argument", framed(well_formed + "x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(talk(pipe, c.bytes, c.hang_up), Answer::HungUp);
    ASSERT_EQ(WaitForSingleObject(holder.child.handle(), 0), WAIT_TIMEOUT) << "holder ended";
  }
  // The same framing, well formed, is taken: the cases above fail for their fault alone.
  EXPECT_EQ(talk(pipe, framed(well_formed), false), Answer::Ack);

  Folder folder(identifier);
  EXPECT_EQ(send_from_child(identifier, folder.text(), kHanded),
            kSent + static_cast<int>(Outcome::HandedOver));
  ASSERT_EQ(holder.child.wait(kWaitMs), 0u);
  auto records = read_records(holder.file);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], record(Handoff{{"--abrir"}, "C:\\aquí"}));
  EXPECT_EQ(records[1], record(Handoff{kHanded, folder.text()}));
}

}  // namespace
}  // namespace qv::shell::win32
