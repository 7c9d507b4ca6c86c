// The program's flows on the built exe under Wine, each driven by the stand-in
// runtime's page script (the bridge's calls, as the pages send them) and read back
// from the system: the registry, the link handler's record, windows' rectangles and
// styles, the program's exit code and files, and what the program gave the
// notification area.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_data_dir.h"
#include "shell/win32/os/executable_path.h"
#include "shell/win32/os/wide.h"
#include "support/child.h"
#include "support/notification_area.h"
#include "support/program_on_fake_runtime.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

// The same text is the navigation's target, the page waited for and the sender of the bridge's
// calls, so a change here keeps all three in step.
constexpr char kServer[] = "https://app.qorva.example/";
constexpr char kCard[] = "qorva://localhost/toast.html";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The test creates this event and the link handler's child process opens it by the same name. A
// Local name is seen within one logon session, so both must run in the same one.
constexpr wchar_t kLinkRecorded[] = L"Local\\qv-prueba-flujo-enlace";
constexpr wchar_t kTrayTip[] = L"Qorva Messenger";

// The main page led to the server, where the web application calls.
std::string on_server(const std::string& steps) {
  // The wait stands between the navigation and the steps, so that the calls come from the server's
  // page and not from the start page.
  return std::string("navigate ") + kServer + "\nwait page " + kServer + "\n" + steps;
}

// One call as script text, followed by a wait for its reply, so that joined calls run one after
// another. With id 101 it gives "call 101", the sender twice, the command and its arguments, then
// "wait reply 101". Answers are found by id, so each id is used once in a script.
std::string call(int id, const std::string& from, const std::string& command,
                 const std::string& args) {
  return "call " + std::to_string(id) + " " + from + " " + from + " " + command + " " + args +
         "\nwait reply " + std::to_string(id) + "\n";
}

// The start of the recorded line that answers a call. The comma after the number keeps a search
// for 11 from also finding 110.
std::string answer(int id) {
  return R"({"event":"Answer","id":)" + std::to_string(id) + ",";
}

// The balloons the tray was given, in order, as title and text.
std::vector<std::pair<std::wstring, std::wstring>> balloons(
    const std::vector<test::TrayMessage>& received) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  for (auto& m : received) {
    // Messages that merely set the icon or the tooltip lack NIF_INFO and are passed over. One with
    // the flag and no text would still count, as a pair of empty strings, and fail the
    // comparisons.
    if (m.flags & NIF_INFO) out.emplace_back(m.balloon_title, m.balloon_text);
  }
  return out;
}

// Text for failure messages. A string that does not convert shows as "?", and an image is given by
// its size in bytes.
std::string dump(const std::vector<test::TrayMessage>& received) {
  std::string out;
  for (auto& m : received) {
    out += "action " + std::to_string(m.action) + " flags " + std::to_string(m.flags) + " tip \"" +
           narrow(m.tip).value_or("?") + "\" balloon \"" + narrow(m.balloon_title).value_or("?") +
           "\" \"" + narrow(m.balloon_text).value_or("?") + "\" image " +
           std::to_string(m.image.size()) + "\n";
  }
  return out;
}

// The values of a Run key (the machine's, or the user's where the machine's is not
// allowed) whose command names the program.
std::vector<std::wstring> run_entries_of_program(HKEY root) {
  std::vector<std::wstring> out;
  HKEY key = nullptr;
  // A key that is missing or may not be read gives no entries, the same as a key without any for
  // the program.
  if (RegOpenKeyExW(root, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  // The file name alone is searched for, since the command may have quotes, another spelling of
  // the folder or arguments around it.
  const std::wstring exe = fs::path(widen(QORVA_WINDOWS_EXE).value()).filename().wstring();
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // RegEnumValueW overwrites both sizes with the lengths it found, so they are set again on each
    // turn. The name's size counts characters, the data's counts bytes.
    DWORD name_size = 256;
    wchar_t data[1024];
    DWORD data_size = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data),
                      &data_size) != ERROR_SUCCESS) {
      break;
    }
    if (type == REG_SZ && std::wstring(data).find(exe) != std::wstring::npos) out.push_back(name);
  }
  RegCloseKey(key);
  return out;
}

// Both roots are added up, so a test need not know which one the program could write to, and an
// entry written to both would show as 2.
size_t run_entries_of_program() {
  return run_entries_of_program(HKEY_LOCAL_MACHINE).size() +
         run_entries_of_program(HKEY_CURRENT_USER).size();
}

void remove_run_entries() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kRunKey, 0, KEY_WRITE | KEY_READ, &key) != ERROR_SUCCESS) continue;
    // The names are all collected before the first one is deleted. Deleting during the enumeration
    // would shift the indexes and skip values.
    for (auto& name : run_entries_of_program(root)) RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
  }
}

// Runs in a separate process of the test program, started by the system as the https handler: the
// first argument is the file to write, the second the link. The exit code is 2 for a wrong number
// of arguments and 3 when the event does not exist. The constant is there so that the child is
// registered before main runs.
const bool registered = test::register_child("record-flow-link", [](const auto& a) {
  if (a.size() != 2) return 2;
  {
    // The inner block closes the file before the event is set, so the test, which reads once the
    // event is signalled, finds the whole link.
    std::ofstream out(a[0], std::ios::binary | std::ios::trunc);
    out << a[1];
  }
  HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, kLinkRecorded);
  if (done == nullptr) return 3;
  SetEvent(done);
  CloseHandle(done);
  return 0;
});

void register_https_handler(const std::wstring& command) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"https\\shell\\open\\command", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The null name sets the key's default value, where the system looks for the command. The size
  // is in bytes with the terminating null: 10 characters take 22 bytes.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

class ProgramFlows : public test::ProgramOnFakeRuntime {
 protected:
  // An expectation and not an assertion: an ASSERT would return here on failure and leave out the
  // base class's own TearDown.
  void TearDown() override {
    EXPECT_EQ(0u, count(R"({"failure":)")) << "the program misused the engine";
    ProgramOnFakeRuntime::TearDown();
  }
  // Tells that an answer came, not that the call succeeded; tests that care look for "ok" in the
  // recorded line as well.
  bool answered(int id) {
    return wait_for([&] { return count(answer(id)) >= 1; });
  }
  // The program's windows of the web view class other than the main one, oldest first.
  std::vector<HWND> cards() const {
    std::vector<HWND> out;
    HWND main = main_window();
    for (HWND w = FindWindowExW(nullptr, nullptr, L"QorvaWebViewWindow", nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, L"QorvaWebViewWindow", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      // The search goes from the top of the z-order down, and each window found is put in front of
      // the earlier ones. The result therefore runs from the lowest to the topmost, which is
      // oldest first as long as new cards open above the others.
      if (pid == process_.dwProcessId && w != main) out.insert(out.begin(), w);
    }
    return out;
  }
  // Cards share the class and the process with the main window, so the title tells them apart:
  // this relies on no card's title beginning with "Qorva". Null when there is no such window.
  HWND main_window() const {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"QorvaWebViewWindow", nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, L"QorvaWebViewWindow", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      wchar_t title[64] = {};
      GetWindowTextW(w, title, 64);
      if (pid == process_.dwProcessId && std::wstring(title).find(L"Qorva") == 0) return w;
    }
    return nullptr;
  }
};

TEST_F(ProgramFlows, StartAtLoginWritesTheRunEntry) {
  // Entries left by an earlier run would be counted too, and the single one expected below has to
  // come from this run.
  remove_run_entries();
  ASSERT_EQ(0u, run_entries_of_program());
  script(on_server(call(101, kServer, "qv_set_autostart", R"({"enabled":true})")));
  ASSERT_TRUE(start());
  ASSERT_TRUE(answered(101));
  // The message is JSON inside a JSON string, so its quotes stand in the record with backslashes,
  // which the raw literal matches as they are.
  EXPECT_EQ(1u, count(R"({"event":"Answer","id":101,"message":"{\"ok\":true,\"value\":true)"));
  EXPECT_EQ(1u, run_entries_of_program());
  remove_run_entries();
}

TEST_F(ProgramFlows, OpenExternalReachesTheLinkHandler) {
  const fs::path out = folder_ / L"link.txt";
  // The system puts the link in place of %1. The quotes around it keep it a single argument, as
  // the child accepts exactly two.
  register_https_handler(test::quote_argument(executable_path()) +
                         L" --qv-child record-flow-link " + test::quote_argument(out.wstring()) +
                         L" \"%1\"");
  // Created before the program starts, because the child opens the event and does not create it.
  HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, kLinkRecorded);
  ASSERT_NE(recorded, nullptr);
  const std::string link = "https://example.test/chat?a=1&b=2";
  script(on_server(call(102, kServer, "qv_open_external", R"({"url":")" + link + R"("})")));
  ASSERT_TRUE(start());
  ASSERT_TRUE(answered(102));
  EXPECT_EQ(1u, count(R"({"event":"Answer","id":102,"message":"{\"ok\":true)"));
  // The call's answer may come before the handler's process has written anything, so the file is
  // read after the event and not after the answer.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(recorded, 20000));
  CloseHandle(recorded);
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), link);
}

// A process of the program besides the fixture's; ended if the test leaves it running.
struct Launch {
  PROCESS_INFORMATION process{};
  // The handle is null when start was not called or failed, and then there is nothing to end or
  // close. TerminateProcess returns before the process is gone, hence the second wait.
  ~Launch() {
    if (process.hProcess == nullptr) return;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  bool start() {
    const std::wstring exe = widen(QORVA_WINDOWS_EXE).value();
    // CreateProcessW may write into the command line it is given, so it gets a local string of its
    // own and not a constant.
    std::wstring command = test::quote_argument(exe);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process) != FALSE;
  }
  // Empty when the process has not ended in time. Waiting first matters: for a running process the
  // system would report STILL_ACTIVE as if it were an exit code.
  std::optional<DWORD> exit_code(DWORD timeout_ms) const {
    if (WaitForSingleObject(process.hProcess, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
  }
};

TEST_F(ProgramFlows, ClosesToTheTrayComesBackOnASecondLaunchAndQuitsFromTheTray) {
  auto data = app_data_dir_for("com.mirtalo.messenger");
  ASSERT_TRUE(data.has_value());
  std::error_code ignored;
  const fs::path hint = *data / "tray-hint-shown";
  const fs::path geometry = *data / ".window-state.json";
  // Without the hint's file the first close has to give the hint, and without the geometry's file
  // its presence at the end shows that this run's quit wrote it.
  fs::remove(hint, ignored);
  fs::remove(geometry, ignored);
  test::NotificationArea area;
  ASSERT_TRUE(area.ready());
  script("");
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] { return count(R"({"call":"PostWebMessageAsString")") >= 1; }));
  HWND main = window_of(L"QorvaWebViewWindow");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(IsWindowVisible(main));

  // The close is handled while the message is sent: hidden, and the hint given once.
  DWORD_PTR result = 0;
  ASSERT_NE(0, SendMessageTimeoutW(main, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &result));
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_TRUE(IsWindow(main));
  ASSERT_TRUE(fs::exists(hint));
  const auto hinted = fs::last_write_time(hint);
  const std::vector<std::pair<std::wstring, std::wstring>> hint_balloon{
      {L"Qorva Messenger sigue abierto",
       L"Est\u00e1 en la bandeja, junto al reloj. Haz clic en el icono para volver."}};
  EXPECT_EQ(hint_balloon, balloons(area.received())) << dump(area.received());

  // A second launch hands over to this one, which shows its window.
  const size_t shown = count(R"({"call":"Controller.put_IsVisible","value":true})");
  Launch second;
  ASSERT_TRUE(second.start());
  EXPECT_EQ(std::optional<DWORD>(0), second.exit_code(30000));
  // The record also holds the times the view was shown at the start, so a count above the one
  // taken before the second launch is what proves the new showing.
  ASSERT_TRUE(wait_for(
      [&] { return count(R"({"call":"Controller.put_IsVisible","value":true})") > shown; }));
  EXPECT_TRUE(IsWindowVisible(main));

  ASSERT_NE(0, SendMessageTimeoutW(main, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &result));
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(hinted, fs::last_write_time(hint)) << "the hint came twice";
  EXPECT_EQ(hint_balloon, balloons(area.received())) << dump(area.received());

  // The tray's menu, opened as a right click opens it, and its last item chosen.
  HWND tray = window_of(L"QorvaNotifyIcon");
  ASSERT_NE(tray, nullptr);
  // Posted and not sent: an open menu runs its own message loop, and a send could wait until the
  // menu closes. The keys stay in the thread's queue until that loop reads them.
  PostMessageW(tray, test::kTrayCallback, 0, WM_RBUTTONUP);
  PostMessageW(tray, test::kTrayCallback, 0, WM_CONTEXTMENU);
  // With no item selected yet, the up key goes round to the last item, and Enter chooses it.
  PostMessageW(tray, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(tray, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process_.hProcess, 30000));
  DWORD code = 1;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(0u, code);
  EXPECT_TRUE(fs::exists(geometry));
}

std::string unread(int id, int count) {
  return call(id, kServer, "qv_unread", R"({"count":)" + std::to_string(count) + "}");
}

TEST_F(ProgramFlows, TheUnreadCountReachesTheTraysTooltipAndImage) {
  test::NotificationArea area;
  ASSERT_TRUE(area.ready());
  script(on_server(unread(130, 1) + unread(131, 2) + unread(132, 0)));
  ASSERT_TRUE(start());
  ASSERT_TRUE(answered(132));
  // The tray is told synchronously, so all of it is here once the last call is answered.
  // Each tooltip with the image the tray showed when it came: the image comes first.
  const std::vector<test::TrayMessage> received = area.received();
  std::vector<std::wstring> tips;
  std::vector<std::vector<BYTE>> images;
  std::vector<BYTE> image;
  for (auto& m : received) {
    // The image is taken before the tooltip is looked at, so a message with both is paired with
    // its own image, and one with a tooltip alone with the latest image before it.
    if ((m.flags & NIF_ICON) && !m.image.empty()) image = m.image;
    if (m.flags & NIF_TIP) {
      tips.push_back(m.tip);
      images.push_back(image);
    }
  }
  const std::wstring tip = kTrayTip;
  // The whole list is compared, so a repeated or extra tooltip fails too: the plain one at the
  // start, the singular at 1, the plural at 2 and the plain one again at 0.
  EXPECT_EQ((std::vector<std::wstring>{tip, tip + L": 1 mensaje sin leer",
                                       tip + L": 2 mensajes sin leer", tip}),
            tips)
      << dump(received);
  // The normal image, the unread one from 1 on, the normal one again at 0.
  ASSERT_EQ(4u, images.size()) << dump(received);
  // Empty images would compare equal to each other, so the first must hold something for the
  // comparisons below to mean anything.
  EXPECT_FALSE(images[0].empty());
  EXPECT_TRUE(images[0] != images[1]) << "no unread image at 1";
  EXPECT_TRUE(images[1] == images[2]) << "another image at 2";
  EXPECT_TRUE(images[0] == images[3]) << "not the normal image at 0";
}

TEST_F(ProgramFlows, NotificationsReachTheBalloonOnlyWhileTheWindowIsNotInFront) {
  constexpr char kElsewhere[] = "Local\\qv-prueba-flujo-aviso";
  test::NotificationArea area;
  ASSERT_TRUE(area.ready());
  script(on_server(
      call(140, kServer, "qv_notify", R"({"title":"Ana","body":"Hola"})") + "wait signal " +
      kElsewhere + "\n" +
      call(141, kServer, "qv_notify", R"({"title":"Luis","body":"\u00bfVienes ma\u00f1ana?"})")));
  HANDLE elsewhere = CreateEventW(nullptr, FALSE, FALSE, widen(kElsewhere).value().c_str());
  ASSERT_NE(elsewhere, nullptr);
  ASSERT_TRUE(start());
  ASSERT_TRUE(answered(140));
  HWND main = main_window();
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(main, GetForegroundWindow()) << "the main window did not come to the front";
  EXPECT_TRUE(balloons(area.received()).empty()) << dump(area.received());

  // Another program's window in front, the main one still shown.
  HWND other = CreateWindowExW(0, L"STATIC", L"otro programa", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                               0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  EXPECT_EQ(other, GetForegroundWindow());
  EXPECT_TRUE(IsWindowVisible(main));
  SetEvent(elsewhere);
  EXPECT_TRUE(answered(141));
  // Exactly one balloon: the first notice, which came while the main window was in front, must not
  // turn up late either.
  EXPECT_EQ(
      (std::vector<std::pair<std::wstring, std::wstring>>{{L"Luis", L"\u00bfVienes ma\u00f1ana?"}}),
      balloons(area.received()))
      << dump(area.received());
  DestroyWindow(other);
  CloseHandle(elsewhere);
}

// The key goes in without quotes, so "7" becomes the JSON number 7, the same number the click test
// expects in openChat(7).
std::string alert(int call_id, const std::string& key) {
  return call(call_id, kServer, "qv_alert",
              R"({"alert":{"kind":"message","id":)" + key + R"(,"name":"Ana","text":"Hola"}})");
}

// Where the card in slot j sits: up from the bottom-right corner of the work area
// (Wine's display is at 96 dpi, scale 1).
RECT slot_rect(size_t slot) {
  // Each slot is 120 high, a card of 112 and a gap of 8. With a work area of 1024 by 768, slot 0
  // is 676,648 to 1016,760 and slot 1 is 676,528 to 1016,640.
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const LONG left = area.right - 340 - 8;
  const LONG top = area.bottom - static_cast<LONG>(slot + 1) * 120;
  return RECT{left, top, left + 340, top + 112};
}

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

constexpr char kCardsShown[] = "Local\\qv-prueba-flujo-tarjetas";

TEST_F(ProgramFlows, AlertsMakeCardsAtTheirSlotsMergedAndRestacked) {
  // Two alerts from one contact make one card; another's makes a second above it.
  // Once the test has looked, the lower card's page closes it.
  script(on_server(alert(110, "7") + alert(111, "7") + alert(112, "8") + "wait signal " +
                   std::string(kCardsShown) + "\n" + "call 113 " + kCard + " " + kCard +
                   " qv_toast_close {}\n"));
  HANDLE looked = CreateEventW(nullptr, FALSE, FALSE, widen(kCardsShown).value().c_str());
  ASSERT_NE(looked, nullptr);
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] { return count(answer(112)) >= 1; }));
  for (int id : {110, 111, 112}) EXPECT_EQ(1u, count(answer(id) + R"("message":"{\"ok\":true)"));
  const HWND foreground = GetForegroundWindow();
  std::vector<HWND> shown = cards();
  ASSERT_EQ(2u, shown.size());
  // The cards come oldest first, so the index is also the slot: the merged card of contact 7 at
  // the bottom, contact 8's above it.
  for (size_t slot = 0; slot < shown.size(); ++slot) {
    SCOPED_TRACE(slot);
    RECT r{};
    GetWindowRect(shown[slot], &r);
    EXPECT_TRUE(same(slot_rect(slot), r)) << text(r) << " instead of " << text(slot_rect(slot));
    // Above other windows and without a taskbar button: a tool window gets none, and
    // WS_EX_APPWINDOW would force one.
    const LONG_PTR ex = GetWindowLongPtrW(shown[slot], GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    EXPECT_TRUE(IsWindowVisible(shown[slot]));
    EXPECT_NE(foreground, shown[slot]) << "a card took the focus";
  }
  // The merge redrew the first card with the count of two.
  EXPECT_EQ(1u, count(R"({"call":"ExecuteScript","uri":"qorva://localhost/toast.html","script":)"
                      R"("window.qvUpdate && window.qvUpdate()"));
  EXPECT_EQ(1u, count(R"(\"count\":2)"));

  // Held open until the card moved: the stand-in may open the event only now.
  SetEvent(looked);
  // Declared outside the wait so that the failure message can print the last rectangle read. It
  // stays all zeros if the wait never saw the upper card left alone.
  RECT moved{};
  ASSERT_TRUE(wait_for([&] {
    std::vector<HWND> left = cards();
    return left.size() == 1 && left[0] == shown[1] && GetWindowRect(left[0], &moved) &&
           same(slot_rect(0), moved);
  })) << "the upper card did not move down: "
      << text(moved);
  EXPECT_EQ(foreground, GetForegroundWindow());
  CloseHandle(looked);
}

TEST_F(ProgramFlows, ACardsClickShowsTheMainWindowAndOpensTheChat) {
  constexpr char kHidden[] = "Local\\qv-prueba-flujo-oculta";
  script(on_server(alert(120, "7") + "wait signal " + std::string(kHidden) + "\n" + "call 121 " +
                   kCard + " " + kCard + " qv_toast_click {}\n" + "wait script openChat\n"));
  HANDLE hidden = CreateEventW(nullptr, FALSE, FALSE, widen(kHidden).value().c_str());
  ASSERT_NE(hidden, nullptr);
  ASSERT_TRUE(start());
  ASSERT_TRUE(answered(120));
  HWND main = main_window();
  ASSERT_NE(main, nullptr);
  DWORD_PTR result = 0;
  // The main window is hidden first, so that its being visible at the end can be put down to the
  // card's click.
  ASSERT_NE(0, SendMessageTimeoutW(main, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &result));
  ASSERT_FALSE(IsWindowVisible(main));
  ASSERT_EQ(1u, cards().size());
  SetEvent(hidden);
  // The whole recorded call, guards included, so any change to the script's text in the program
  // has to be made here too. The last literal has its own delimiter because its text contains a
  // parenthesis followed by a quote, which would end a plain raw string.
  const std::string open_chat =
      std::string(R"({"call":"ExecuteScript","uri":")") + kServer +
      R"(","script":"window.QorvaDesktop && typeof window.QorvaDesktop.openChat === 'function' && )"
      R"x(window.QorvaDesktop.openChat(7)"})x";
  ASSERT_TRUE(wait_for([&] { return count(open_chat) >= 1; }));
  // Neither check waits again, so the window must be shown and the card gone by the time the
  // openChat script is recorded.
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(cards().empty());
  CloseHandle(hidden);
}

}  // namespace
}  // namespace qv::shell::win32
