#include "shell/win32/webview/permission_dialog.h"

#include <commctrl.h>

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

constexpr int kAllow = 100;
constexpr int kBlock = 101;

// The task dialog is in version 6 of the common controls only, which a program
// gets by its manifest: looked up, so that a process without it still starts.
using TaskDialogFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

TaskDialogFn task_dialog() {
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (controls == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogFn>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

}  // namespace

bool ask_permission(HWND owner, const std::string& title, const std::string& host,
                    const std::string& what) {
  std::wstring caption = widen(title).value_or(L"");
  std::wstring question = widen("¿Permitir que " + host + " pueda " + what + "?").value_or(L"");
  if (TaskDialogFn show = task_dialog()) {
    TASKDIALOG_BUTTON buttons[] = {{kBlock, L"Bloquear"}, {kAllow, L"Permitir"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.pszWindowTitle = caption.c_str();
    config.pszMainInstruction = question.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = kBlock;
    int pressed = 0;
    if (SUCCEEDED(show(&config, &pressed, nullptr, nullptr))) return pressed == kAllow;
    return false;
  }
  // Without the task dialog: the same question, Yes for "Permitir".
  return MessageBoxW(owner, question.c_str(), caption.c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace qv::shell::win32
