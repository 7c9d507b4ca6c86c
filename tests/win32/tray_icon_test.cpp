// The tray icon against the real notification area of Wine's explorer: what the
// shell holds is read back from its tooltip control and its icon windows. The
// pointer test needs real clicks and keys, from tests/win32/with-tray-display.sh.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "shell/win32/tray/tray_icon.h"

namespace qv::shell::win32 {
namespace {

// Only what NotifyIcon uses of a shell: a reference to hand to the handlers.
struct NoFacilities : AutostartRegistrar, Notifier, LinkOpener {
  Result<void> enable() override { return fail("sin registro"); }
  Result<void> disable() override { return fail("sin registro"); }
  Result<bool> is_enabled() override { return fail("sin registro"); }
  Result<void> notify(const std::string&, const std::string&) override {
    return fail("sin avisos");
  }
  Result<void> open(const std::string&) override { return fail("sin enlaces"); }
};

class TestShell : public Shell {
 public:
  Window* find_window(std::string_view) override { return nullptr; }
  std::vector<Window*> windows() override { return {}; }
  Result<Window*> create_window(const WindowOptions&) override { return fail("sin ventanas"); }
  Result<TrayIcon*> create_tray(TrayOptions) override { return fail("sin bandeja"); }
  TrayIcon* find_tray(std::string_view) override { return nullptr; }
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Monitor> monitor_of(Window&) override { return std::nullopt; }
  AutostartRegistrar& autostart() override { return none_; }
  Notifier& notifier() override { return none_; }
  LinkOpener& link_opener() override { return none_; }
  Result<void> store_window_state() override { return {}; }
  std::optional<std::filesystem::path> app_data_dir() override { return std::nullopt; }
  void run_on_ui(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()> fn) override { fn(); }
  bool on_ui_thread() const override { return true; }
  void exit(int) override {}

 private:
  NoFacilities none_;
};

Image solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image;
  image.width = 16;
  image.height = 16;
  for (int i = 0; i < 16 * 16; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
  return image;
}

// The program's menu, with a label that must not turn into a mnemonic.
TrayOptions program_like_options() {
  TrayOptions options;
  options.id = "main";
  options.images = {solid(200, 30, 30)};
  options.tooltip = "Qorva Messenger";
  options.menu = {
      {"open", "Abrir Qorva & Co", MenuItemKind::Normal, false},
      {"", "", MenuItemKind::Separator, false},
      {"autostart", "Iniciar con Windows", MenuItemKind::Check, true},
      {"reload", "Recargar", MenuItemKind::Normal, false},
      {"", "", MenuItemKind::Separator, false},
      {"quit", "Salir de Qorva", MenuItemKind::Normal, false},
  };
  return options;
}

// Wine's explorer: the process behind the taskbar window, its icon windows and the
// tooltip control that holds each icon's text.
struct WineTray {
  DWORD pid = 0;

  static std::optional<WineTray> find() {
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    WineTray tray;
    if (taskbar == nullptr || !GetWindowThreadProcessId(taskbar, &tray.pid)) return std::nullopt;
    if (tray.windows_of_class(L"tooltips_class32").empty()) return std::nullopt;
    return tray;
  }

  // Top-level windows and children of the stand-alone tray window alike.
  std::vector<HWND> windows_of_class(const wchar_t* name) const {
    struct Search {
      const WineTray* tray;
      const wchar_t* name;
      std::vector<HWND> found;
    } search{this, name, {}};
    auto visit = [](HWND hwnd, LPARAM lp) -> BOOL {
      auto* s = reinterpret_cast<Search*>(lp);
      DWORD owner = 0;
      wchar_t cls[64] = {};
      GetWindowThreadProcessId(hwnd, &owner);
      GetClassNameW(hwnd, cls, 64);
      if (owner == s->tray->pid && std::wstring_view(cls) == s->name) s->found.push_back(hwnd);
      return TRUE;
    };
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    if (HWND standalone = FindWindowW(L"__winex11_standalone_tray", nullptr)) {
      EnumChildWindows(standalone, visit, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
  }

  std::size_t icon_count() const { return windows_of_class(L"__winex11_tray_icon").size(); }

  // The texts of every tool of the shell's tooltip controls, read through a buffer
  // in the shell's own memory (the messages carry pointers).
  std::vector<std::wstring> tooltips() const {
    std::vector<std::wstring> texts;
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process == nullptr) return texts;
    constexpr std::size_t kUnits = 1024;
    const SIZE_T size = sizeof(TTTOOLINFOW) + kUnits * sizeof(wchar_t);
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    for (HWND tooltip : remote ? windows_of_class(L"tooltips_class32") : std::vector<HWND>{}) {
      DWORD_PTR count = 0;
      SendMessageTimeoutW(tooltip, TTM_GETTOOLCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
      for (DWORD_PTR i = 0; i < count; ++i) {
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        info.lpszText = reinterpret_cast<wchar_t*>(remote + sizeof info);
        const std::wstring blank(kUnits, L'\0');
        WriteProcessMemory(process, remote, &info, sizeof info, nullptr);
        WriteProcessMemory(process, info.lpszText, blank.data(), kUnits * sizeof(wchar_t), nullptr);
        DWORD_PTR got = 0;
        SendMessageTimeoutW(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 5000, &got);
        std::wstring text(kUnits, L'\0');
        if (!got || !ReadProcessMemory(process, info.lpszText, text.data(),
                                       (kUnits - 1) * sizeof(wchar_t), nullptr)) {
          continue;
        }
        text.resize(text.find(L'\0'));
        texts.push_back(text);
      }
    }
    if (remote != nullptr) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return texts;
  }

  bool holds_tooltip(const std::wstring& text) const {
    for (const auto& t : tooltips()) {
      if (t == text) return true;
    }
    return false;
  }
};

// Creates the icon as var.icon beside var.tray, or skips the test where there is
// no Wine notification area to read back.
struct Created {
  std::unique_ptr<NotifyIcon> icon;
  WineTray tray;
};
#define CREATE_OR_SKIP(var, shell, options)                                  \
  auto var##_icon = NotifyIcon::create(shell, options);                      \
  ASSERT_TRUE(var##_icon) << var##_icon.error();                             \
  auto var##_tray = WineTray::find();                                        \
  if (!var##_tray) GTEST_SKIP() << "no Wine notification area to read back"; \
  Created var(std::move(var##_icon.value()), *var##_tray)

std::size_t icons_now() {
  auto tray = WineTray::find();
  return tray ? tray->icon_count() : 0;
}

// The message loop until done() holds; false when timeout_ms passed first. A menu
// open at the timeout is closed so that the loop gets control back.
bool g_expired = false;
bool pump_until(const std::function<bool()>& done, UINT timeout_ms) {
  g_expired = false;
  UINT_PTR timer = SetTimer(nullptr, 0, timeout_ms, [](HWND, UINT, UINT_PTR, DWORD) {
    g_expired = true;
    EndMenu();
  });
  MSG msg;
  while (!done() && !g_expired && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  return done();
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(TrayTooltip, KeepsAtMost127UnitsAndWholeCharacters) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  struct Case {
    const char* what;
    std::string in;
    std::wstring out;
  } cases[] = {
      {"short", "Qorva Messenger", L"Qorva Messenger"},
      {"exactly 127", std::string(127, 'a'), std::wstring(127, L'a')},
      {"128 cut to 127", std::string(128, 'a'), std::wstring(127, L'a')},
      {"pair straddling the cut", std::string(126, 'a') + emoji + "b", std::wstring(126, L'a')},
      {"pair ending at 127", std::string(125, 'a') + emoji + "b",
       std::wstring(125, L'a') + L"\U0001F600"},
      {"accents", "Qorva: 3 mensajes sin leer — canción, niño",
       L"Qorva: 3 mensajes sin leer — canción, niño"},
      {"accents past the cut", repeat("\xC3\xB1", 130), std::wstring(127, L'\u00F1')},
      {"not UTF-8", "Qorva \xFF", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_tooltip_text(c.in), c.out) << c.what;
}

TEST(TrayIcon, ShellHoldsItsChangesUntilItIsGone) {
  TestShell shell;
  const std::size_t before = icons_now();
  std::optional<WineTray> tray;
  {
    CREATE_OR_SKIP(made, shell, program_like_options());
    tray = made.tray;
    EXPECT_EQ(made.tray.icon_count(), before + 1);
    EXPECT_TRUE(made.tray.holds_tooltip(L"Qorva Messenger"));
    // The taskbar shows it: closing the window to the tray is always safe here.
    EXPECT_EQ(made.icon->is_shown_by_host(), std::optional<bool>(true));

    const std::string long_tip = std::string(126, 'x') + "\xF0\x9F\x98\x80";
    ASSERT_TRUE(made.icon->set_tooltip("Qorva: 3 mensajes sin leer, ñandú")) << "tooltip";
    EXPECT_TRUE(made.tray.holds_tooltip(L"Qorva: 3 mensajes sin leer, ñandú"));
    ASSERT_TRUE(made.icon->set_tooltip(long_tip));
    EXPECT_TRUE(made.tray.holds_tooltip(std::wstring(126, L'x')));

    auto image = made.icon->set_images({solid(30, 30, 200)});
    EXPECT_TRUE(image) << image.error();
    // Empty texts are shown as they are, and a title longer than the heading whole.
    const std::string emoji_title = repeat("\xF0\x9F\x98\x80", 79) + "\u2026";
    for (const auto& [title, body] : std::vector<std::pair<std::string, std::string>>{
             {"Ana", "Hola, ¿qué tal?"}, {"Ana", ""}, {"", "Hola"}, {"", ""}, {emoji_title, ""}}) {
      auto balloon = made.icon->show_balloon(title, body);
      EXPECT_TRUE(balloon) << title << " / " << body << ": " << balloon.error();
    }
    EXPECT_EQ(made.tray.icon_count(), before + 1);
  }
  EXPECT_EQ(tray->icon_count(), before);
}

TEST(TrayIcon, RefusedChangesFailAndLeaveTheIconAsItWas) {
  TestShell shell;
  CREATE_OR_SKIP(made, shell, program_like_options());
  NotifyIcon& icon = *made.icon;
  struct Case {
    const char* what;
    std::function<Result<void>()> call;
  } cases[] = {
      {"unknown menu item", [&] { return icon.set_checked("nope", true); }},
      {"separator", [&] { return icon.set_checked("", true); }},
      {"tooltip not UTF-8", [&] { return icon.set_tooltip("Qorva \xFF"); }},
      {"image without pixels", [&] { return icon.set_images({Image{}}); }},
      {"no image at all", [&] { return icon.set_images({}); }},
      {"balloon not UTF-8", [&] { return icon.show_balloon("Ana", "\xC3"); }},
      {"balloon title not UTF-8", [&] { return icon.show_balloon("\xC3", ""); }},
  };
  for (const auto& c : cases) {
    auto result = c.call();
    EXPECT_FALSE(result) << c.what;
    EXPECT_FALSE(result.error().empty()) << c.what;
  }
  EXPECT_TRUE(made.tray.holds_tooltip(L"Qorva Messenger"));
  EXPECT_TRUE(icon.set_checked("autostart", false));
  EXPECT_TRUE(icon.set_checked("open", true));
}

TEST(TrayIcon, CreateFailsOnAnImageWithoutPixels) {
  TestShell shell;
  TrayOptions options = program_like_options();
  options.images = {Image{}};
  auto icon = NotifyIcon::create(shell, std::move(options));
  ASSERT_FALSE(icon);
  EXPECT_NE(icon.error().find("icono"), std::string::npos) << icon.error();
}

// A new taskbar announces itself; the icon then gets added again with what it shows
// now. The shell's copy is changed behind the icon's back (its id there is 1).
TEST(TrayIcon, AddedAgainWhenTheTaskbarIsCreated) {
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  struct Case {
    const char* what;
    DWORD change;
  } cases[] = {
      {"the new taskbar lost the icon", NIM_DELETE},
      {"the new taskbar holds an old copy", NIM_MODIFY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestShell shell;
    const std::size_t before = icons_now();
    CREATE_OR_SKIP(made, shell, program_like_options());
    ASSERT_TRUE(made.icon->set_tooltip("Qorva: 2 mensajes sin leer"));
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = made.icon->window();
    nid.uID = 1;
    nid.uFlags = NIF_TIP;
    wcscpy(nid.szTip, L"copia vieja");
    ASSERT_TRUE(Shell_NotifyIconW(c.change, &nid));
    ASSERT_EQ(made.tray.icon_count(), c.change == NIM_DELETE ? before : before + 1);

    SendMessageW(made.icon->window(), taskbar_created, 0, 0);
    EXPECT_EQ(made.tray.icon_count(), before + 1);
    EXPECT_TRUE(made.tray.holds_tooltip(L"Qorva: 2 mensajes sin leer"));
  }
}

void step(const char* what) {
  std::printf("qv-tray: %s\n", what);
  std::fflush(stdout);
}

// The popup menus of this thread as they open and close, seen by a hook on the
// messages sent to its windows: the menu loop's first idle moment means the menu
// is up and taking input. Each menu is read back as text, one line per item: "-"
// for a separator, "[x] " before a checked label.
struct MenuWatch {
  static inline MenuWatch* current = nullptr;
  HHOOK hook = nullptr;
  bool up = false;
  std::vector<std::wstring> opened;
  int closed = 0;

  MenuWatch() {
    current = this;
    hook = SetWindowsHookExW(WH_CALLWNDPROC, on_message, nullptr, GetCurrentThreadId());
  }
  ~MenuWatch() {
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    current = nullptr;
  }

  static std::wstring read(HWND menu_window) {
    auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
    std::wstring text;
    for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
      wchar_t label[128] = {};
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
      info.dwTypeData = label;
      info.cch = 128;
      GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
      if (info.fType & MFT_SEPARATOR) {
        text += L"-\n";
      } else {
        text += std::wstring(info.fState & MFS_CHECKED ? L"[x] " : L"") + label + L"\n";
      }
    }
    return text;
  }

  static LRESULT CALLBACK on_message(int code, WPARAM wp, LPARAM lp) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lp);
    MenuWatch* self = current;
    if (code == HC_ACTION && self != nullptr) {
      if (sent->message == WM_ENTERIDLE && sent->wParam == MSGF_MENU && !self->up) {
        self->up = true;
        self->opened.push_back(read(reinterpret_cast<HWND>(sent->lParam)));
        step("menu-open");
      } else if (sent->message == WM_WINDOWPOSCHANGED && self->up) {
        wchar_t cls[16] = {};
        GetClassNameW(sent->hwnd, cls, 16);
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(sent->lParam);
        if (std::wstring_view(cls) == L"#32768" && (pos->flags & SWP_HIDEWINDOW)) {
          self->up = false;
          ++self->closed;
          step("menu-closed");
        }
      }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }
};

// Real pointer clicks and keys from X: the runner script answers the steps this test
// prints. Without it (QV_TRAY_DRIVER unset) there is nobody to click.
TEST(TrayIconOnScreen, ClicksAndTheMenuReachTheHandlers) {
  if (std::getenv("QV_TRAY_DRIVER") == nullptr) {
    GTEST_SKIP() << "needs tests/win32/with-tray-display.sh to click";
  }
  TestShell shell;
  std::vector<TrayEventKind> events;
  std::vector<std::string> chosen;
  TrayOptions options = program_like_options();
  options.on_event = [&](Shell& s, TrayEventKind kind) {
    EXPECT_EQ(&s, &shell);
    if (kind != TrayEventKind::Move) events.push_back(kind);
  };
  options.on_menu = [&](Shell& s, const std::string& id) {
    EXPECT_EQ(&s, &shell);
    chosen.push_back(id);
  };
  MenuWatch menus;
  ASSERT_NE(menus.hook, nullptr);
  {
    CREATE_OR_SKIP(made, shell, options);
    ASSERT_TRUE(made.icon->set_checked("autostart", false));
    // The driver: left, middle, double left and right click on the icon; Escape
    // closes the first menu; a second right click, then Down Down Down Enter.
    step("ready");
    ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }, 60000)) << "no menu choice arrived";
  }
  const std::vector<TrayEventKind> wanted = {
      TrayEventKind::PrimaryPress, TrayEventKind::PrimaryRelease, TrayEventKind::MiddleRelease,
      TrayEventKind::DoubleClick,  TrayEventKind::SecondaryPress, TrayEventKind::SecondaryRelease,
  };
  std::size_t next = 0;
  for (TrayEventKind kind : events) {
    if (next < wanted.size() && kind == wanted[next]) ++next;
  }
  EXPECT_EQ(next, wanted.size()) << "only " << next << " of the events came, in order";
  EXPECT_EQ(chosen, std::vector<std::string>{"reload"});
  EXPECT_EQ(menus.closed, 2);
  ASSERT_EQ(menus.opened.size(), 2u);
  EXPECT_EQ(menus.opened[0],
            L"Abrir Qorva && Co\n-\nIniciar con Windows\nRecargar\n-\nSalir de Qorva\n");
}

}  // namespace
}  // namespace qv::shell::win32
