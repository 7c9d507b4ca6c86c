/*
 * Runs queued work and checks through a hidden message-only window on the thread that builds the
 * engine, so a posted task runs only when that thread dispatches messages. Around a handler call,
 * the call is noted as running and a probe is queued; a probe dispatched while its call is still
 * noted means a message loop ran inside the handler. The window finds its engine through its user
 * data.
 */
#include "engine.h"

#include <algorithm>

namespace qv::fake_runtime {
namespace {

constexpr UINT kTask = WM_APP + 1;
constexpr UINT kProbe = WM_APP + 2;
constexpr wchar_t kClass[] = L"QvFakeWebViewEngine";

void register_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

Engine::Engine(std::wstring log_path) : log_(std::move(log_path)), thread_(GetCurrentThreadId()) {
  register_class();
  window_ = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  // The engine's pointer goes in before the procedure that reads it; until then DefWindowProcW
  // answers the window's messages.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Engine::window_proc));
}

Engine::~Engine() {
  if (window_ == nullptr) return;
  // Tasks still queued die with their window's messages.
  MSG msg;
  // DestroyWindow drops the messages but not the heap tasks their lParam points to, so each is
  // freed here without being run.
  while (PeekMessageW(&msg, window_, kTask, kTask, PM_REMOVE)) {
    delete reinterpret_cast<Task*>(msg.lParam);
  }
  DestroyWindow(window_);
}

bool Engine::enter(const char* method, std::string_view fields) {
  if (GetCurrentThreadId() != thread_) {
    log_.failure(std::string("call from another thread: ") + method);
    return false;
  }
  log_.write("call", method, fields);
  return true;
}

void Engine::post(Task task) {
  auto* held = new Task(std::move(task));
  // A posted message owns the task until window_proc takes it back; if posting fails, nothing else
  // would free it.
  if (!PostMessageW(window_, kTask, 0, reinterpret_cast<LPARAM>(held))) delete held;
}

void Engine::invoke(const std::string& event, const std::function<void()>& call) {
  unsigned serial = ++next_serial_;
  running_.push_back({serial, event});
  PostMessageW(window_, kProbe, serial, 0);
  call();
  // With the entry gone, a probe still in the queue for this serial matches nothing when it is
  // dispatched later.
  running_.erase(std::remove_if(running_.begin(), running_.end(),
                                [serial](const Running& r) { return r.serial == serial; }),
                 running_.end());
}

void Engine::probe(unsigned serial) {
  for (const Running& r : running_) {
    if (r.serial == serial) {
      log_.failure("message loop nested in the " + r.event + " handler");
      return;
    }
  }
}

LRESULT CALLBACK Engine::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* engine = reinterpret_cast<Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (engine != nullptr && message == kTask) {
    std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
    (*task)();
    return 0;
  }
  if (engine != nullptr && message == kProbe) {
    engine->probe(static_cast<unsigned>(wparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace qv::fake_runtime
