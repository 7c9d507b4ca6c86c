// The built program started by a test, as the desktop or a console starts it; ended
// by the destructor if it still runs.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace qv::test {

class ProgramProcess {
 public:
  // How the program's standard streams are handed over.
  enum class Streams {
    Inherited,  // whatever CreateProcess gives a GUI child by default
    None,       // no handles at all, as a program started from the desktop or at logon
  };

  ProgramProcess() = default;
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;
  ~ProgramProcess();

  bool start(Streams streams = Streams::Inherited);
  bool started() const { return info_.hProcess != nullptr; }
  HANDLE handle() const { return info_.hProcess; }
  DWORD pid() const { return info_.dwProcessId; }
  // The exit code, or none when it has not ended within timeout_ms.
  std::optional<DWORD> wait(DWORD timeout_ms);
  // Ends it if it still runs.
  void end();

  // The program's top-level window of that class (and caption, when given), or none.
  HWND window_of(const wchar_t* class_name, const wchar_t* caption = nullptr) const;
  // That window once the program first waits for input (the system's idle signal),
  // or none when it ends first, has none by then or timeout_ms passes. For what the
  // program shows before its event loop: a start-up failure's box.
  HWND wait_for_first_input_wait(const wchar_t* class_name, const wchar_t* caption,
                                 DWORD timeout_ms);

 private:
  PROCESS_INFORMATION info_{};
};

// The text of a dialog's control (a message box's text is its static control).
std::wstring dialog_item_text(HWND dialog, int id);

}  // namespace qv::test
