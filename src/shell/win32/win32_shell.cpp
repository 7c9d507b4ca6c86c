#include "win32_shell.h"

#include "known_folder.h"
#include "monitors.h"
#include "shell/guarded.h"
#include "webview_loader.h"
#include "wide.h"

namespace qv::shell::win32 {
namespace {

constexpr UINT kRunMessage = WM_APP + 1;
constexpr UINT kExitMessage = WM_APP + 2;
constexpr wchar_t kMessageClass[] = L"QorvaShellMessages";

}  // namespace

Win32Shell::Win32Shell(ShellConfig config, Facilities facilities)
    : PlatformShell(std::move(facilities)), config_(std::move(config)), workers_(2) {}

Win32Shell::~Win32Shell() {
  tray_.reset();
  if (messages_ != nullptr) DestroyWindow(messages_);
}

Result<void> Win32Shell::start() {
  ui_thread_ = GetCurrentThreadId();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = kMessageClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("no se pudo registrar la ventana de mensajes: " + system_message(GetLastError()));
  }
  messages_ =
      CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
  if (messages_ == nullptr) {
    return fail("no se pudo crear la ventana de mensajes: " + system_message(GetLastError()));
  }
  return {};
}

LRESULT CALLBACK Win32Shell::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (msg == kRunMessage) {
    std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
    guarded("win32_shell: tarea de la interfaz", *fn);
    return 0;
  }
  if (msg == kExitMessage) {
    PostQuitMessage(static_cast<int>(wp));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

int Win32Shell::run_loop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 0;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

void Win32Shell::exit_work() {
  (void)store_window_state();
}

Window* Win32Shell::find_window(std::string_view) {
  return nullptr;
}

std::vector<Window*> Win32Shell::windows() {
  return {};
}

// Without the system's web view runtime no window can show a page: that failure
// names what is missing. With one, the window type is still to come.
Result<Window*> Win32Shell::create_window(const WindowOptions&) {
  auto runtime = find_runtime();
  if (!runtime) return fail(runtime.error());
  return fail("esta compilación para Windows no tiene motor de páginas");
}

Result<TrayIcon*> Win32Shell::create_tray(TrayOptions options) {
  if (tray_) return fail("el icono de bandeja ya existe");
  auto created = NotifyIcon::create(*this, std::move(options));
  if (!created) return fail(created.error());
  tray_ = std::move(created.value());
  return static_cast<TrayIcon*>(tray_.get());
}

TrayIcon* Win32Shell::find_tray(std::string_view id) {
  return tray_ && tray_->id() == id ? tray_.get() : nullptr;
}

std::vector<Monitor> Win32Shell::monitors() {
  return all_monitors();
}

// No window of this build has a native window yet (see create_window).
std::optional<Monitor> Win32Shell::monitor_of(Window&) {
  return std::nullopt;
}

std::optional<std::filesystem::path> Win32Shell::app_data_dir() {
  return app_data_dir_for(config_.identifier);
}

void Win32Shell::run_on_ui(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  if (!PostMessageW(messages_, kRunMessage, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

void Win32Shell::spawn(std::function<void()> fn) {
  workers_.post(std::move(fn));
}

bool Win32Shell::on_ui_thread() const {
  return GetCurrentThreadId() == ui_thread_;
}

void Win32Shell::exit(int code) {
  // Without the message window (before start) there is no loop to leave; posting to
  // no window would queue a message no loop hands to window_proc.
  if (messages_ == nullptr ||
      !PostMessageW(messages_, kExitMessage, static_cast<WPARAM>(code), 0)) {
    ExitProcess(static_cast<UINT>(code));
  }
}

}  // namespace qv::shell::win32
