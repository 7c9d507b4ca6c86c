#include "shell/win32/win32_shell.h"
#include "shell/app_data_dir.h"

#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "config.h"
#include "shell/failure_notice.h"
#include "shell/guarded.h"
#include "shell/win32/monitors.h"
#include "shell/win32/notifications/start_menu_shortcut.h"
#include "shell/win32/os/com.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/web_profile.h"
#include "shell/win32/webview/test_certificate.h"

namespace qv::shell::win32 {
namespace {

constexpr UINT kRunMessage = WM_APP + 1;
constexpr UINT kExitMessage = WM_APP + 2;
constexpr wchar_t kMessageClass[] = L"QorvaShellMessages";

// What the environment is started with: the engine's texts in Spanish, the local
// origin's scheme and, in test builds only, the test proxy.
Result<EnvironmentSettings> environment_settings() {
  EnvironmentSettings settings;
  settings.schemes.push_back(std::wstring(kLocalScheme.begin(), kLocalScheme.end()));
#if QORVA_TEST_HOOKS
  const char* proxy = std::getenv("QORVA_TEST_PROXY");
  auto arguments =
      browser_arguments(proxy != nullptr ? std::optional<std::string_view>(proxy) : std::nullopt);
  if (!arguments) return fail(arguments.error());
  settings.browser_arguments = std::move(arguments.value());
#endif
  return settings;
}

}  // namespace

Win32Shell::Win32Shell(ShellConfig config, CommandHandler handler, WindowEventFn event_hook)
    : PlatformShell(/*one_tray=*/true),  // the balloons' icon
      config_(std::move(config)),
      bridge_(*this, config_.access, std::move(handler)),
      event_hook_(std::move(event_hook)),
      workers_(2) {}

Win32Shell::~Win32Shell() {
  // The windows let go of their web views before COM ends.
  close_windows();
  environment_.reset();
  close_trays();
  if (messages_ != nullptr) DestroyWindow(messages_);
  if (SUCCEEDED(com_)) CoUninitialize();
}

Result<void> Win32Shell::start() {
  ui_thread_ = GetCurrentThreadId();
  // The web view wants its calls from a single-threaded apartment with a message loop.
  com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com_) && com_ != RPC_E_CHANGED_MODE) {
    return fail(error_text("no se pudo iniciar COM", static_cast<std::uint32_t>(com_)));
  }
  // Before any window: the taskbar groups the program's windows under its own identity.
  {
    auto id = widen(config_.identifier);
    if (id && !id->empty()) (void)SetCurrentProcessExplicitAppUserModelID(id->c_str());
  }
  // The shortcut that identity needs for toasts, off the UI thread: the shell's
  // shortcut object and the disk would hold up the first window.
  if (!config_.identifier.empty() && !config_.product_name.empty()) {
    spawn([name = config_.product_name, id = config_.identifier] {
      ComScope com;
      if (auto made = ensure_start_menu_shortcut(name, id); !made) {
        std::fprintf(stderr, "no se pudo preparar el acceso directo del menú Inicio: %s\n",
                     made.error().c_str());
        std::fflush(stderr);
      }
    });
  }
  auto settings = environment_settings();
  if (!settings) return fail(settings.error());
#if QORVA_TEST_HOOKS
  if (const char* path = std::getenv("QORVA_TEST_CERT"); path != nullptr && *path != '\0') {
    std::ifstream file(path, std::ios::binary);
    test_certificate_ = pem_certificate_body(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    if (test_certificate_.empty())
      return fail(std::string("certificado de prueba no válido: ") + path);
  }
#endif
  // Windows without their engine show nothing: the program ends, saying why.
  environment_ = std::make_unique<WebViewEnvironment>(
      std::move(settings.value()), web_profile_dir_for(config_.identifier),
      [this](std::chrono::milliseconds wait, std::function<void()> fn) {
        run_on_ui_after(wait, std::move(fn));
      },
      [this](const std::string& why) {
        // Out of the engine's handler that may have told: the box runs a loop of its own.
        run_on_ui([this, why] {
          show_failure_notice(config_.product_name,
                              "no se pudo iniciar el motor de páginas: " + why);
          exit(1);
        });
      });
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = kMessageClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(error_text("no se pudo registrar la ventana de mensajes", GetLastError()));
  }
  messages_ =
      CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
  if (messages_ == nullptr) {
    return fail(error_text("no se pudo crear la ventana de mensajes", GetLastError()));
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
  if (msg == WM_TIMER) {
    auto* shell = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    KillTimer(hwnd, wp);
    auto found = shell->timers_.find(wp);
    if (found == shell->timers_.end()) return 0;
    std::function<void()> fn = std::move(found->second);
    shell->timers_.erase(found);
    guarded("win32_shell: tarea diferida", fn);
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

Result<std::unique_ptr<Window>> Win32Shell::make_window(const WindowOptions& options) {
  if (!environment_) return fail("el shell no ha arrancado");
  if (auto available = environment_->available(); !available) return fail(available.error());
  auto window = std::make_unique<WebWindow>(*this, options);
  if (auto created = window->create_native(); !created) return fail(created.error());
  return std::unique_ptr<Window>(std::move(window));
}

void Win32Shell::open_page(Window& window, const WindowOptions& options) {
  auto* own = static_cast<WebWindow*>(&window);
  environment_->when_ready(
      [this, own, label = options.label](webview::ICoreWebView2Environment* env) {
        // The window may have gone while the environment started, and another may
        // have taken its label.
        if (find_window(label) == own) own->attach(env);
      });
}

void Win32Shell::window_event(WindowEvent& event) {
  if (event_hook_) event_hook_(*this, event);
}

void Win32Shell::window_destroyed(WebWindow& window) {
  std::unique_ptr<Window> gone = forget_window(window);
  if (!gone) return;
  // Called from the window's own procedure: freed once that has returned.
  run_on_ui([raw = gone.release()] { delete raw; });
}

Result<std::unique_ptr<TrayIcon>> Win32Shell::make_tray(TrayOptions options) {
  auto created = NotifyIcon::create(*this, std::move(options));
  if (!created) return fail(created.error());
  return std::unique_ptr<TrayIcon>(std::move(created.value()));
}

std::vector<Monitor> Win32Shell::monitors() {
  return all_monitors();
}

std::optional<Monitor> Win32Shell::monitor_of(Window& window) {
  auto* own = dynamic_cast<WebWindow*>(&window);
  if (own == nullptr || own->hwnd() == nullptr) return std::nullopt;
  return monitor_of_window(own->hwnd());
}

std::optional<std::filesystem::path> Win32Shell::app_data_dir() {
  return app_data_dir_for(config_.identifier);
}

void Win32Shell::run_on_ui(std::function<void()> fn) {
  // The message can carry only a pointer, so the task moves to the heap and window_proc deletes
  // it. If posting fails no one will receive it, and it is deleted here.
  auto* task = new std::function<void()>(std::move(fn));
  if (!PostMessageW(messages_, kRunMessage, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

void Win32Shell::run_on_ui_after(std::chrono::milliseconds wait, std::function<void()> fn) {
  UINT_PTR id = ++next_timer_;
  timers_.emplace(id, std::move(fn));
  if (SetTimer(messages_, id, static_cast<UINT>(wait.count()), nullptr) == 0) timers_.erase(id);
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
