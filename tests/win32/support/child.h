// Tests that need more than one process run the test program itself again in a
// child mode: "qv_win32_tests.exe --qv-child NAME ARGS...".
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

using ChildMain = std::function<int(const std::vector<std::string>& args)>;

// Registers a child mode; use at namespace scope:
//   const bool registered = qv::test::register_child("name", [](auto& args) { ... });
bool register_child(const std::string& name, ChildMain main);

// Runs a registered child mode when argv asks for one; returns its exit code, or -1.
int run_child_mode(int argc, char** argv);

// A started child process; the destructor kills it if it still runs.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  bool started() const { return process_ != nullptr; }
  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_; }
  // The exit code, or none when it has not ended within timeout_ms.
  std::optional<DWORD> wait(DWORD timeout_ms);
  void kill();

 private:
  friend Child start_child(const std::string&, const std::vector<std::string>&);
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Starts this test program in the named child mode with the given arguments.
Child start_child(const std::string& name, const std::vector<std::string>& args);

// A command line element quoted the way the C runtime splits it back.
std::wstring quote_argument(const std::wstring& arg);

}  // namespace qv::test
