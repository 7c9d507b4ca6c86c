/*
 * Lets the test program start itself again as a helper process and look after that process. Test
 * code registers functions by name; start_child builds a quoted command line with the mode's name,
 * and in the new process run_child_mode looks the name up and calls the function. The returned
 * Child owns the process handle, and ends the process when destroyed.
 */
#include "support/child.h"

#include <algorithm>
#include <map>

#include "shell/command_line.h"
#include "shell/win32/os/executable_path.h"
#include "shell/win32/os/wide.h"

namespace qv::test {
namespace {

// A static inside the function is built on first use, so registrations made during static
// initialization in other source files find the map ready.
std::map<std::string, ChildMain>& modes() {
  static std::map<std::string, ChildMain> m;
  return m;
}

}  // namespace

bool register_child(const std::string& name, ChildMain main) {
  modes()[name] = std::move(main);
  return true;
}

int run_child_mode(int argc, char** argv) {
  // -1 means an ordinary run, while 120 below means a child was asked for under an unknown name.
  if (argc < 3 || std::string(argv[1]) != "--qv-child") return -1;
  auto it = modes().find(argv[2]);
  if (it == modes().end()) return 120;
  // The wide command line, so that arguments keep every character.
  auto all = shell::command_line(argc, argv);
  std::vector<std::string> args(all.begin() + std::min<std::size_t>(3, all.size()), all.end());
  return it->second(args);
}

std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Doubled, so that trailing backslashes do not escape the closing quote.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

Child start_child(const std::string& name, const std::vector<std::string>& args) {
  std::wstring command = quote_argument(shell::win32::executable_path()) + L" --qv-child " +
                         quote_argument(shell::win32::widen(name).value_or(L""));
  for (const auto& arg : args) {
    command += L" " + quote_argument(shell::win32::widen(arg).value_or(L""));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  Child child;
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &info)) {
    CloseHandle(info.hThread);
    child.process_ = info.hProcess;
    child.pid_ = info.dwProcessId;
  }
  return child;
}

Child::Child(Child&& other) noexcept : process_(other.process_), pid_(other.pid_) {
  other.process_ = nullptr;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill();
    process_ = other.process_;
    pid_ = other.pid_;
    other.process_ = nullptr;
  }
  return *this;
}

Child::~Child() {
  kill();
}

std::optional<DWORD> Child::wait(DWORD timeout_ms) {
  if (process_ == nullptr) return std::nullopt;
  if (WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

void Child::kill() {
  if (process_ == nullptr) return;
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_, 137);
    // Termination is not immediate, so the end is awaited before the handle goes.
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
}

}  // namespace qv::test
