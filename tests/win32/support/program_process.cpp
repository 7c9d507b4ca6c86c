#include "support/program_process.h"

#include "shell/win32/os/wide.h"
#include "support/child.h"

namespace qv::test {

ProgramProcess::~ProgramProcess() {
  end();
  if (info_.hProcess != nullptr) CloseHandle(info_.hProcess);
  if (info_.hThread != nullptr) CloseHandle(info_.hThread);
}

bool ProgramProcess::start(Streams streams) {
  const std::wstring exe = shell::win32::widen(QORVA_WINDOWS_EXE).value();
  std::wstring command = quote_argument(exe);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (streams == Streams::None) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
  }
  return CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info_) != FALSE;
}

std::optional<DWORD> ProgramProcess::wait(DWORD timeout_ms) {
  if (info_.hProcess == nullptr || WaitForSingleObject(info_.hProcess, timeout_ms) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

void ProgramProcess::end() {
  if (info_.hProcess == nullptr) return;
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 10000);
  }
}

HWND ProgramProcess::window_of(const wchar_t* class_name, const wchar_t* caption) const {
  for (HWND w = FindWindowExW(nullptr, nullptr, class_name, caption); w != nullptr;
       w = FindWindowExW(nullptr, w, class_name, caption)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == info_.dwProcessId) return w;
  }
  return nullptr;
}

HWND ProgramProcess::wait_for_first_input_wait(const wchar_t* class_name, const wchar_t* caption,
                                               DWORD timeout_ms) {
  if (info_.hProcess == nullptr) return nullptr;
  // Wine hands no window events of another process to a hook here; the system's
  // idle signal is the event to wait on. It comes when the program first waits for
  // input, which (as the program reads no message before its event loop) is a
  // dialog's loop, or the event loop itself.
  if (WaitForInputIdle(info_.hProcess, timeout_ms) != 0) return nullptr;
  return window_of(class_name, caption);
}

std::wstring dialog_item_text(HWND dialog, int id) {
  wchar_t text[4096] = {};
  GetDlgItemTextW(dialog, id, text, 4096);
  return text;
}

}  // namespace qv::test
