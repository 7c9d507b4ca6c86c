#include "shell/win32/webview/engine_notice.h"

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

constexpr wchar_t kClass[] = L"QorvaEngineNotice";
constexpr int kRetryId = 1;

HFONT ui_font(int height, int weight) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
}

}  // namespace

Result<std::unique_ptr<EngineNotice>> EngineNotice::create(HWND parent, const std::wstring& title,
                                                           const std::wstring& detail,
                                                           std::function<void()> retry) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(error_text("no se pudo registrar el aviso del motor", GetLastError()));
  }
  std::unique_ptr<EngineNotice> notice(new EngineNotice);
  notice->retry_ = std::move(retry);
  notice->hwnd_ = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0,
                                  0, parent, nullptr, instance, notice.get());
  if (notice->hwnd_ == nullptr) {
    return fail(error_text("no se pudo crear el aviso del motor", GetLastError()));
  }
  notice->title_font_ = ui_font(-22, FW_BOLD);
  notice->font_ = ui_font(-15, FW_NORMAL);
  notice->title_ = CreateWindowExW(0, L"STATIC", title.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER,
                                   0, 0, 0, 0, notice->hwnd_, nullptr, instance, nullptr);
  notice->detail_ = CreateWindowExW(0, L"STATIC", detail.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER,
                                    0, 0, 0, 0, notice->hwnd_, nullptr, instance, nullptr);
  notice->button_ = CreateWindowExW(
      0, L"BUTTON", L"Reintentar", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0,
      0, notice->hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRetryId)), instance, nullptr);
  SendMessageW(notice->title_, WM_SETFONT, reinterpret_cast<WPARAM>(notice->title_font_), TRUE);
  SendMessageW(notice->detail_, WM_SETFONT, reinterpret_cast<WPARAM>(notice->font_), TRUE);
  SendMessageW(notice->button_, WM_SETFONT, reinterpret_cast<WPARAM>(notice->font_), TRUE);
  notice->fit();
  return notice;
}

EngineNotice::~EngineNotice() {
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (title_font_ != nullptr) DeleteObject(title_font_);
  if (font_ != nullptr) DeleteObject(font_);
}

void EngineNotice::fit() {
  RECT client{};
  GetClientRect(GetParent(hwnd_), &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  MoveWindow(hwnd_, 0, 0, width, height, TRUE);
  // A column in the middle: the title, a line of detail, the button under them.
  const int top = height / 2 - 70;
  MoveWindow(title_, 16, top, width - 32, 32, TRUE);
  MoveWindow(detail_, 16, top + 40, width - 32, 44, TRUE);
  MoveWindow(button_, width / 2 - 70, top + 96, 140, 36, TRUE);
}

LRESULT CALLBACK EngineNotice::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<EngineNotice*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr && msg == WM_COMMAND && LOWORD(wp) == kRetryId && HIWORD(wp) == BN_CLICKED &&
      self->retry_) {
    // The handler may free this notice: it is given its own copy.
    std::function<void()> retry = self->retry_;
    retry();
    return 0;
  }
  if (msg == WM_CTLCOLORSTATIC) {
    SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace qv::shell::win32
