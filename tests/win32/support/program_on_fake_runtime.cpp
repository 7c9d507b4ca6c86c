/*
 * Runs the built program against the fake runtime and watches it from outside. SetUp makes a
 * folder for the call record, the page script and the error output, registers the fake and passes
 * the paths on through environment variables; start() then launches the program, which inherits
 * them. Waiting rests on change notices for that folder and on the process handle, so tests need
 * no fixed sleeps. A test writes its script first, starts the program, waits for recorded lines
 * and may then quit it from the tray.
 */
#include "support/program_on_fake_runtime.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "shell/win32/os/wide.h"
#include "support/child.h"
#include "support/fake_runtime_registration.h"

namespace qv::test {

namespace fs = std::filesystem;

void ProgramOnFakeRuntime::SetUp() {
  folder_ = fs::temp_directory_path() / (L"qv-startup-" + std::to_wstring(GetCurrentProcessId()) +
                                         L"-" + std::to_wstring(GetTickCount64()));
  fs::create_directories(folder_);
  log_ = folder_ / L"calls.jsonl";
  script_ = folder_ / L"page.txt";
  errors_ = folder_ / L"stderr.txt";
  ASSERT_TRUE(register_fake_runtime());
  SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_LOG", log_.c_str());
  SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_SCRIPT", script_.c_str());
  // The watch begins before the program starts, so its first writes are noticed too.
  changes_ = FindFirstChangeNotificationW(
      folder_.c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  ASSERT_NE(changes_, INVALID_HANDLE_VALUE);
}

void ProgramOnFakeRuntime::TearDown() {
  // Printed before the folder, and the record with it, is deleted.
  if (HasFailure()) {
    for (auto& line : lines()) std::printf("recorded: %s\n", line.c_str());
    std::printf("the program's stderr:\n%s\n", errors().c_str());
  }
  if (process_.hProcess != nullptr) {
    // A program still running would keep its files open and the folder could not be removed, so it
    // is ended and awaited first.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  // Still the invalid value when SetUp stopped early, since TearDown runs after a failed assertion
  // there as well.
  if (changes_ != INVALID_HANDLE_VALUE) FindCloseChangeNotification(changes_);
  SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_SCRIPT", nullptr);
  SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_LOG", nullptr);
  unregister_fake_runtime();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

bool ProgramOnFakeRuntime::start(const std::vector<std::wstring>& args, DWORD flags) {
  const std::wstring exe = shell::win32::widen(QORVA_WINDOWS_EXE).value();
  std::wstring command = quote_argument(exe);
  for (auto& arg : args) command += L" " + quote_argument(arg);
  // The handle must be inheritable, and CreateProcessW must be told to pass handles on, or the
  // program could not write to the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE errors = CreateFileW(errors_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (errors == INVALID_HANDLE_VALUE) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = errors;
  startup.hStdError = errors;
  bool started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                nullptr, &startup, &process_) != FALSE;
  // The child has its own copy of the handle, so this one is not needed whether or not the start
  // worked.
  CloseHandle(errors);
  return started;
}

std::string ProgramOnFakeRuntime::errors() const {
  std::ifstream file(errors_, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

std::vector<std::string> ProgramOnFakeRuntime::lines() const {
  std::vector<std::string> out;
  std::ifstream file(log_, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  // Only text ended by a newline counts: a record of "a", a newline and "b" gives just "a", and
  // "b" appears once its newline is written.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

std::size_t ProgramOnFakeRuntime::count(const std::string& part) const {
  std::size_t n = 0;
  // Adds one for each line holding the part, however often it occurs in that line.
  for (auto& line : lines()) n += line.find(part) != std::string::npos;
  return n;
}

bool ProgramOnFakeRuntime::wait_for(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG until = GetTickCount64() + timeout_ms;
  while (!done()) {
    ULONGLONG now = GetTickCount64();
    if (now >= until) return false;
    HANDLE handles[] = {changes_, process_.hProcess};
    DWORD woke = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(until - now));
    if (woke == WAIT_OBJECT_0) {
      // Armed again before done() is asked, so a change made during the check wakes the next wait.
      FindNextChangeNotification(changes_);
    } else {
      // The program ended or time ran out; what it wrote last may still satisfy the condition.
      return done();
    }
  }
  return true;
}

HWND ProgramOnFakeRuntime::window_of(const wchar_t* name) const {
  for (HWND w = FindWindowExW(nullptr, nullptr, name, nullptr); w != nullptr;
       w = FindWindowExW(nullptr, w, name, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // Another process can own a window of the same class, so the process ID decides.
    if (pid == process_.dwProcessId) return w;
  }
  return nullptr;
}

void ProgramOnFakeRuntime::quit_from_tray() const {
  HWND tray = window_of(L"QorvaNotifyIcon");
  ASSERT_NE(tray, nullptr);
  // The menu's keys in the order its loop reads them.
  PostMessageW(tray, kTrayCallback, 0, WM_RBUTTONUP);
  PostMessageW(tray, kTrayCallback, 0, WM_CONTEXTMENU);
  // With no item chosen yet, the up key wraps round to the last one, and Return picks it.
  PostMessageW(tray, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(tray, WM_KEYDOWN, VK_RETURN, 0);
}

std::optional<DWORD> ProgramOnFakeRuntime::exit_code(DWORD timeout_ms) const {
  if (WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 1;
  if (!GetExitCodeProcess(process_.hProcess, &code)) return std::nullopt;
  return code;
}

void ProgramOnFakeRuntime::script(const std::string& text) {
  // Opening the file truncates it, so a second call replaces the script.
  std::ofstream(script_, std::ios::binary) << text;
}

}  // namespace qv::test
