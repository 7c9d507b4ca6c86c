// The native side of a web-view window: its class, its procedure and the Window
// operations on the HWND.
#include "shell/win32/webview/web_window.h"

#include <cmath>

#include "shell/guarded.h"
#include "shell/win32/attention.h"
#include "shell/win32/dpi_scale.h"
#include "shell/win32/icon_image.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/engine_notice.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"QorvaWebViewWindow";

Result<void> register_class(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The program's icon resource, as every window of ours has.
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(error_text("no se pudo registrar la clase de ventana", GetLastError()));
  }
  return {};
}

// The picture closest to `size` pixels, not smaller where one is large enough.
const Image* closest(const std::vector<Image>& images, int size) {
  const Image* best = nullptr;
  for (const auto& image : images) {
    if (best == nullptr) {
      best = &image;
      continue;
    }
    bool fits = image.width >= size, best_fits = best->width >= size;
    if (fits != best_fits ? fits : (fits ? image.width < best->width : image.width > best->width)) {
      best = &image;
    }
  }
  return best;
}

int dip_to_px(double dip, double scale) {
  return physical_pixels(dip, scale);
}

}  // namespace

WebWindow::WebWindow(Win32Shell& shell, const WindowOptions& options)
    : shell_(shell),
      label_(options.label),
      options_(options),
      alive_(std::make_shared<WebWindow*>(this)) {}

WebWindow::~WebWindow() {
  *alive_ = nullptr;
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
  environment_.reset();
  if (hwnd_ != nullptr && !destroyed_) {
    destroyed_ = true;
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  for (HICON icon : icons_) DestroyIcon(icon);
}

DWORD WebWindow::style() const {
  DWORD style = options_.decorated ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  if (!options_.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style | WS_CLIPCHILDREN;
}

Result<void> WebWindow::create_native() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (auto registered = register_class(instance, window_proc); !registered) return registered;
  DWORD ex = 0;
  if (options_.always_on_top) ex |= WS_EX_TOPMOST;
  if (options_.skip_taskbar) ex |= WS_EX_TOOLWINDOW;
  if (!options_.focus_on_show) ex |= WS_EX_NOACTIVATE;
  auto title = widen(options_.title).value_or(L"");
  hwnd_ = CreateWindowExW(ex, kWindowClass, title.c_str(), style(), CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) {
    return fail(error_text("no se pudo crear la ventana", GetLastError()));
  }
  // The window's own pictures; without them the class's, the program's icon.
  for (auto [which, metric] :
       {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const Image* image =
        closest(options_.icons, GetSystemMetricsForDpi(metric, GetDpiForWindow(hwnd_)));
    if (image == nullptr) break;
    auto icon = icon_from_image(*image);
    if (!icon) continue;
    icons_.push_back(icon.value());
    SendMessageW(hwnd_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon.value()));
  }
  double scale = scale_factor();
  (void)set_inner_size(dip_to_px(options_.width, scale), dip_to_px(options_.height, scale));
  if (options_.position) {
    (void)set_outer_position(dip_to_px(options_.position->x, scale),
                             dip_to_px(options_.position->y, scale));
  } else if (options_.centered) {
    RECT window{};
    GetWindowRect(hwnd_, &window);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& work = info.rcWork;
    (void)set_outer_position(
        work.left + ((work.right - work.left) - (window.right - window.left)) / 2,
        work.top + ((work.bottom - work.top) - (window.bottom - window.top)) / 2);
  }
  return {};
}

LRESULT CALLBACK WebWindow::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Messages come before CreateWindowExW returns the handle.
    static_cast<WebWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  return guarded("web_window: mensaje de ventana", static_cast<LRESULT>(0),
                 [&] { return self->handle(msg, wp, lp); });
}

LRESULT WebWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      fit_view();
      if (wp != SIZE_MINIMIZED) emit(WindowEventKind::Resized);
      return 0;
    case WM_MOVE: {
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      if (IsIconic(hwnd_)) return 0;
      // The first showing reports the place the window already had: no move, and
      // heard as one it would lose the place the window had before.
      RECT window{};
      if (!GetWindowRect(hwnd_, &window)) return 0;
      const std::pair place{window.left, window.top};
      if (moved_to_ == place) return 0;
      moved_to_ = place;
      emit(WindowEventKind::Moved);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && controller_) {
        controller_->MoveFocus(webview::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      }
      emit(WindowEventKind::FocusChanged);
      return 0;
    case WM_GETMINMAXINFO: {
      if (options_.min_width <= 0 && options_.min_height <= 0) break;
      RECT frame{0, 0, dip_to_px(options_.min_width, scale_factor()),
                 dip_to_px(options_.min_height, scale_factor())};
      AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      info->ptMinTrackSize.x = frame.right - frame.left;
      info->ptMinTrackSize.y = frame.bottom - frame.top;
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      if (controller_) apply_scale(scale_of_dpi(HIWORD(wp)));
      return 0;
    }
    case WM_CLOSE:
      // The window's program decides what closing means.
      if (!emit(WindowEventKind::CloseRequested)) (void)destroy();
      return 0;
    case WM_DESTROY:
      if (!destroyed_) {
        destroyed_ = true;
        emit(WindowEventKind::Destroyed);
        shell_.window_destroyed(*this);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

bool WebWindow::emit(WindowEventKind kind) {
  if (auto* store = shell_.window_state()) store->on_event(kind, *this);
  WindowEvent event{kind, *this};
  shell_.window_event(event);
  return event.close_prevented;
}

void WebWindow::fit_view() {
  if (notice_) notice_->fit();
  if (!controller_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  controller_->put_Bounds(client);
}

Result<void> WebWindow::show() {
  auto maximized = std::exchange(maximized_on_show_, std::nullopt);
  // Shown maximised in one step: the window manager is told before the window
  // maps, and the place and size it had stay its restored ones.
  if (maximized == true) {
    ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
  } else {
    ShowWindow(hwnd_, options_.focus_on_show ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (maximized == false && IsZoomed(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  }
  if (controller_) controller_->put_IsVisible(TRUE);
  return {};
}

Result<void> WebWindow::hide() {
  ShowWindow(hwnd_, SW_HIDE);
  return {};
}

Result<void> WebWindow::unminimize() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  return {};
}

Result<void> WebWindow::minimize() {
  ShowWindow(hwnd_, IsWindowVisible(hwnd_) ? SW_MINIMIZE : SW_SHOWMINNOACTIVE);
  return {};
}

Result<void> WebWindow::focus() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  if (!IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  if (controller_) controller_->MoveFocus(webview::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return {};
}

Result<void> WebWindow::close() {
  if (!PostMessageW(hwnd_, WM_CLOSE, 0, 0)) {
    return fail(error_text("no se pudo cerrar la ventana", GetLastError()));
  }
  return {};
}

Result<void> WebWindow::destroy() {
  if (!destroyed_ && hwnd_ != nullptr) DestroyWindow(hwnd_);
  return {};
}

Result<void> WebWindow::request_attention() {
  return win32::request_attention(hwnd_);
}

Result<bool> WebWindow::is_visible() {
  return IsWindowVisible(hwnd_) != 0;
}
Result<bool> WebWindow::is_focused() {
  return GetForegroundWindow() == hwnd_;
}
Result<bool> WebWindow::is_minimized() {
  return IsIconic(hwnd_) != 0;
}
Result<bool> WebWindow::is_maximized() {
  // A hidden window keeps WS_MAXIMIZE: closed to the tray maximised, it still is.
  if (!IsWindowVisible(hwnd_) && maximized_on_show_) return *maximized_on_show_;
  return IsZoomed(hwnd_) != 0;
}
Result<bool> WebWindow::is_decorated() {
  return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}
Result<bool> WebWindow::is_fullscreen() {
  return fullscreen_;
}

Result<Rect> WebWindow::inner_size() {
  RECT client{};
  if (!GetClientRect(hwnd_, &client)) return fail(system_message(GetLastError()));
  return Rect{0, 0, client.right - client.left, client.bottom - client.top};
}

Result<Rect> WebWindow::outer_position() {
  // A minimised or maximised window keeps its normal place in its placement.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (IsIconic(hwnd_) && GetWindowPlacement(hwnd_, &placement)) {
    return Rect{placement.rcNormalPosition.left, placement.rcNormalPosition.top, 0, 0};
  }
  RECT window{};
  if (!GetWindowRect(hwnd_, &window)) return fail(system_message(GetLastError()));
  return Rect{window.left, window.top, 0, 0};
}

Result<void> WebWindow::set_outer_position(std::int64_t x, std::int64_t y) {
  if (!SetWindowPos(hwnd_, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return fail(error_text("no se pudo mover la ventana", GetLastError()));
  }
  return {};
}

Result<void> WebWindow::set_inner_size(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return fail("tamaño de ventana no válido");
  RECT frame{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  if (!SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return fail(error_text("no se pudo cambiar el tamaño de la ventana", GetLastError()));
  }
  return {};
}

Result<void> WebWindow::set_maximized(bool maximized) {
  // A hidden window takes the state when it is shown, not by being shown now.
  if (!IsWindowVisible(hwnd_)) {
    maximized_on_show_ = maximized;
    return {};
  }
  ShowWindow(hwnd_, maximized ? SW_MAXIMIZE : SW_RESTORE);
  return {};
}

Result<void> WebWindow::set_decorated(bool decorated) {
  options_.decorated = decorated;
  SetWindowLongPtrW(hwnd_, GWL_STYLE,
                    static_cast<LONG_PTR>(style()) | (GetWindowLongPtrW(hwnd_, GWL_STYLE) &
                                                      (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return {};
}

Result<void> WebWindow::set_fullscreen(bool fullscreen) {
  if (fullscreen == fullscreen_) return {};
  if (fullscreen) {
    before_fullscreen_.length = sizeof before_fullscreen_;
    GetWindowPlacement(hwnd_, &before_fullscreen_);
    style_before_fullscreen_ = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info);
    SetWindowLongPtrW(hwnd_, GWL_STYLE,
                      (style_before_fullscreen_ & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    const RECT& r = info.rcMonitor;
    SetWindowPos(hwnd_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
  } else {
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style_before_fullscreen_);
    SetWindowPlacement(hwnd_, &before_fullscreen_);
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  fullscreen_ = fullscreen;
  return {};
}

double WebWindow::scale_factor() {
  return scale_of_dpi(hwnd_ != nullptr ? GetDpiForWindow(hwnd_) : 0);
}

double WebWindow::zoom() {
  if (controller_) {
    double level = 1.0;
    if (SUCCEEDED(controller_->get_ZoomFactor(&level))) return level;
  }
  return zoom_;
}

Result<void> WebWindow::set_zoom(double level) {
  if (!std::isfinite(level) || level <= 0) return fail("nivel de zoom no válido");
  zoom_ = level;
  if (controller_ && FAILED(controller_->put_ZoomFactor(level))) {
    return fail("el motor no aceptó el nivel de zoom");
  }
  return {};
}

}  // namespace qv::shell::win32
