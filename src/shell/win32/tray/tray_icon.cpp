#include "shell/win32/tray/tray_icon.h"

#include <shellapi.h>
#include <windowsx.h>

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "shell/guarded.h"
#include "shell/image_sizes.h"
#include "shell/win32/icon_image.h"
#include "shell/win32/notifications/balloon_text.h"
#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

constexpr UINT kIconId = 1;
constexpr UINT kCallbackMessage = WM_APP + 0x51;
constexpr wchar_t kWindowClass[] = L"QorvaNotifyIcon";
// The fields of NOTIFYICONDATAW less their terminating zero.
constexpr std::size_t kTipUnits = 127;
static_assert(std::size(NOTIFYICONDATAW{}.szInfoTitle) == kBalloonHeadingUnits + 1);
static_assert(std::size(NOTIFYICONDATAW{}.szInfo) == kBalloonTextUnits + 1);

// At most max UTF-16 units; a surrogate pair the cut would split goes whole.
std::wstring cut_units(std::wstring text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t n = max;
  if (n > 0 && IS_HIGH_SURROGATE(text[n - 1])) --n;
  text.resize(n);
  return text;
}

template <std::size_t N>
void copy_field(wchar_t (&field)[N], const std::wstring& text) {
  const std::size_t n = text.size() < N ? text.size() : N - 1;
  text.copy(field, n);
  field[n] = L'\0';
}

// The notification area draws icons at the system's small-icon size.
Result<HICON> tray_icon_from(const std::vector<Image>& images) {
  int size = GetSystemMetrics(SM_CXSMICON);
  const Image* image = image_for_size(images, size < 1 ? 16 : size);
  if (image == nullptr) return fail("sin imagen");
  return icon_from_image(*image);
}

// Menu labels are plain text: '&' would make a mnemonic, a tab an accelerator column.
std::wstring menu_label(const std::wstring& label) {
  std::wstring out;
  out.reserve(label.size());
  for (wchar_t c : label) {
    if (c == L'&') {
      out += L"&&";
    } else if (c == L'\t') {
      out += L' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<TrayEventKind> event_kind(UINT event) {
  switch (event) {
    case WM_LBUTTONDOWN:
      return TrayEventKind::PrimaryPress;
    case WM_LBUTTONUP:
      return TrayEventKind::PrimaryRelease;
    case WM_RBUTTONDOWN:
      return TrayEventKind::SecondaryPress;
    case WM_RBUTTONUP:
      return TrayEventKind::SecondaryRelease;
    case WM_MBUTTONUP:
      return TrayEventKind::MiddleRelease;
    case WM_LBUTTONDBLCLK:
      return TrayEventKind::DoubleClick;
    case WM_MOUSEMOVE:
      return TrayEventKind::Move;
    case NIN_POPUPOPEN:
      return TrayEventKind::Enter;
    case NIN_POPUPCLOSE:
      return TrayEventKind::Leave;
    default:
      return std::nullopt;
  }
}

// The tooltip as the icon keeps it; only text that is not UTF-8 comes out of
// tray_tooltip_text empty when it goes in with something.
Result<std::wstring> tooltip_units(const std::string& tooltip) {
  std::wstring tip = tray_tooltip_text(tooltip);
  if (tip.empty() && !tooltip.empty()) {
    return fail("texto de ayuda de la bandeja no válido (UTF-8)");
  }
  return tip;
}

// What failed, with the system's reason when there is one: Shell_NotifyIconW rarely
// sets the last error, so callers clear it first.
Error failure(const std::string& what) {
  DWORD code = GetLastError();
  return fail(code == ERROR_SUCCESS ? what : error_text(what, code));
}

}  // namespace

struct NotifyIcon::State {
  Shell* shell = nullptr;
  TrayOptions options;
  HWND window = nullptr;
  HMENU menu = nullptr;
  HICON icon = nullptr;
  std::wstring tip;
  UINT taskbar_created = 0;
  bool added = false;
  bool version4 = false;
  bool menu_open = false;

  ~State() {
    if (added) {
      NOTIFYICONDATAW nid = data(0);
      Shell_NotifyIconW(NIM_DELETE, &nid);
    }
    if (menu != nullptr) DestroyMenu(menu);
    if (icon != nullptr) DestroyIcon(icon);
    if (window != nullptr) DestroyWindow(window);
  }

  NOTIFYICONDATAW data(UINT flags) const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window;
    nid.uID = kIconId;
    nid.uFlags = flags;
    nid.uCallbackMessage = kCallbackMessage;
    nid.hIcon = icon;
    copy_field(nid.szTip, tip);
    return nid;
  }

  Result<void> build_menu() {
    if (options.menu.empty()) return {};
    menu = CreatePopupMenu();
    if (menu == nullptr) {
      return failure("no se pudo crear el menú de la bandeja");
    }
    // Command ids are the item's index plus one: zero is "nothing chosen".
    for (std::size_t i = 0; i < options.menu.size(); ++i) {
      const MenuItem& item = options.menu[i];
      const UINT_PTR command = i + 1;
      BOOL ok;
      if (item.kind == MenuItemKind::Separator) {
        ok = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      } else {
        auto label = widen(item.label);
        if (!label) return fail("etiqueta de menú no válida (UTF-8): " + item.id);
        UINT flags = MF_STRING;
        if (item.kind == MenuItemKind::Check && item.checked) flags |= MF_CHECKED;
        ok = AppendMenuW(menu, flags, command, menu_label(*label).c_str());
      }
      if (!ok) {
        return failure("no se pudo crear el menú de la bandeja");
      }
    }
    return {};
  }

  Result<void> add() {
    NOTIFYICONDATAW nid = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    SetLastError(ERROR_SUCCESS);
    if (!Shell_NotifyIconW(NIM_ADD, &nid)) {
      return failure("el área de notificación no aceptó el icono");
    }
    added = true;
    set_version();
    return {};
  }

  // Without version 4 the callbacks carry the plain mouse message and no anchor.
  void set_version() {
    NOTIFYICONDATAW nid = data(0);
    nid.uVersion = NOTIFYICON_VERSION_4;
    version4 = Shell_NotifyIconW(NIM_SETVERSION, &nid) != FALSE;
  }

  void on_taskbar_created() {
    if (add()) return;
    // The icon may have outlived the taskbar that announced itself; then refresh it.
    NOTIFYICONDATAW nid = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    if (Shell_NotifyIconW(NIM_MODIFY, &nid)) {
      added = true;
      set_version();
    }
  }

  void on_callback(WPARAM wp, LPARAM lp) {
    const UINT event = version4 ? LOWORD(lp) : static_cast<UINT>(lp);
    if (auto kind = event_kind(event); kind && options.on_event) options.on_event(*shell, *kind);
    bool open = version4 ? event == WM_CONTEXTMENU : event == WM_RBUTTONUP;
    if (options.menu_on_primary && event == WM_LBUTTONUP) open = true;
    if (!open) return;
    std::optional<POINT> anchor;
    if (version4) anchor = POINT{GET_X_LPARAM(wp), GET_Y_LPARAM(wp)};
    show_menu(anchor);
  }

  void show_menu(std::optional<POINT> anchor) {
    if (menu == nullptr || menu_open) return;
    POINT at{};
    if (anchor) {
      at = *anchor;
    } else if (!GetCursorPos(&at)) {
      return;
    }
    // The menu closes on a click elsewhere only when its owner is in the foreground,
    // and the posted message lets the menu loop end at once.
    SetForegroundWindow(window);
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN;
    flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    menu_open = true;
    const auto command =
        static_cast<std::size_t>(TrackPopupMenuEx(menu, flags, at.x, at.y, window, nullptr));
    menu_open = false;
    PostMessageW(window, WM_NULL, 0, 0);
    if (command == 0 || command > options.menu.size() || !options.on_menu) return;
    // A copy: the handler may change the menu.
    const std::string id = options.menu[command - 1].id;
    options.on_menu(*shell, id);
  }

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return guarded("tray_icon: mensaje de la bandeja", LRESULT{0},
                   [&] { return handle(hwnd, msg, wp, lp); });
  }

  static LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (state != nullptr) {
      if (msg == kCallbackMessage) {
        state->on_callback(wp, lp);
        return 0;
      }
      if (state->taskbar_created != 0 && msg == state->taskbar_created) {
        state->on_taskbar_created();
        return 0;
      }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
};

std::wstring tray_tooltip_text(const std::string& tooltip) {
  return cut_units(widen(tooltip).value_or(std::wstring()), kTipUnits);
}

Result<std::unique_ptr<NotifyIcon>> NotifyIcon::create(Shell& shell, TrayOptions options) {
  std::unique_ptr<NotifyIcon> self(new NotifyIcon());
  self->state_ = std::make_unique<State>();
  State& state = *self->state_;
  state.shell = &shell;

  auto tip = tooltip_units(options.tooltip);
  if (!tip) return fail(tip.error());
  state.tip = std::move(tip.value());
  auto icon = tray_icon_from(options.images);
  if (!icon) return fail("no se pudo crear el icono de la bandeja: " + icon.error());
  state.icon = icon.value();
  state.options = std::move(options);
  if (auto built = state.build_menu(); !built) return fail(built.error());

  // A hidden top-level window, not a message-only one: only top-level windows get
  // the broadcast that a new taskbar is up.
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = State::window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return failure("no se pudo registrar la ventana de la bandeja");
  }
  state.taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  state.window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, &state);
  if (state.window == nullptr) {
    return failure("no se pudo crear la ventana de la bandeja");
  }
  // An elevated process still hears the taskbar, which runs at a lower level.
  if (state.taskbar_created != 0) {
    ChangeWindowMessageFilterEx(state.window, state.taskbar_created, MSGFLT_ALLOW, nullptr);
  }

  if (auto added = state.add(); !added) {
    return fail("no se pudo crear el icono de la bandeja: " + added.error());
  }
  return self;
}

NotifyIcon::~NotifyIcon() = default;

const std::string& NotifyIcon::id() const {
  return state_->options.id;
}

HWND NotifyIcon::window() const {
  return state_->window;
}

// The new image and text are kept even when the shell refuses them, so that adding
// the icon to a new taskbar shows the current ones.
Result<void> NotifyIcon::set_images(const std::vector<Image>& images) {
  auto icon = tray_icon_from(images);
  if (!icon) return fail("no se pudo cambiar el icono de la bandeja: " + icon.error());
  State& state = *state_;
  if (state.icon != nullptr) DestroyIcon(state.icon);
  state.icon = icon.value();
  NOTIFYICONDATAW nid = state.data(NIF_ICON);
  SetLastError(ERROR_SUCCESS);
  if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) {
    return failure("el área de notificación no aceptó la imagen nueva");
  }
  return {};
}

Result<void> NotifyIcon::set_tooltip(const std::string& tooltip) {
  auto tip = tooltip_units(tooltip);
  if (!tip) return fail(tip.error());
  State& state = *state_;
  state.tip = std::move(tip.value());
  NOTIFYICONDATAW nid = state.data(NIF_TIP | NIF_SHOWTIP);
  SetLastError(ERROR_SUCCESS);
  if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) {
    return failure("el área de notificación no aceptó el texto de ayuda");
  }
  return {};
}

Result<void> NotifyIcon::set_checked(std::string_view item_id, bool checked) {
  State& state = *state_;
  for (std::size_t i = 0; i < state.options.menu.size(); ++i) {
    MenuItem& item = state.options.menu[i];
    if (item.kind == MenuItemKind::Separator || item.id != item_id) continue;
    const UINT mark = checked ? MF_CHECKED : MF_UNCHECKED;
    if (CheckMenuItem(state.menu, static_cast<UINT>(i + 1), MF_BYCOMMAND | mark) == ~DWORD{0}) {
      return fail("no se pudo marcar el elemento de menú: " + item.id);
    }
    item.checked = checked;
    return {};
  }
  return fail("elemento de menú desconocido: " + std::string(item_id));
}

Result<void> NotifyIcon::show_balloon(const std::string& title, const std::string& body) {
  auto fields = balloon_text(title, body);
  if (!fields) return fail(fields.error());
  State& state = *state_;
  NOTIFYICONDATAW nid = state.data(NIF_INFO);
  copy_field(nid.szInfoTitle, fields.value().heading);
  copy_field(nid.szInfo, fields.value().text);
  // Not NIIF_RESPECT_QUIET_TIME: it drops balloons during a new user's first hour,
  // and the hint on the first close to the tray is shown once only.
  nid.dwInfoFlags = NIIF_NONE;
  SetLastError(ERROR_SUCCESS);
  if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) {
    return failure("el área de notificación no mostró el aviso");
  }
  return {};
}

}  // namespace qv::shell::win32
