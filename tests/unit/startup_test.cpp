/*
 * Drives start-up, main-window handling and the built-in configuration against fakes. A recording
 * builder notes the order in which facilities are installed and keeps their callbacks, which the
 * tests then call as the running program would. Marker files in a temporary folder carry state
 * from one simulated launch to the next, so blocks that share a folder depend on their order. The
 * remaining tests check the settings, the shipped pages and version parsing directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app_settings.h"
#include "main_window.h"
#include "markers.h"
#include "shell/codec.h"
#include "shipped_pages.h"
#include "startup.h"
#include "support/fake_shell.h"
#include "tray.h"

namespace qv {
namespace {

using test::FakeShell;
using test::TempDir;

// Records what start-up installs, in order, then runs the set-up step on a fake shell.
struct RecordingBuilder : shell::Builder {
  // Gets one name per call, in call order. "setup" and "event-hook" mark the moment a callback is
  // installed, not the moment it runs.
  std::vector<std::string> order;
  shell::SetupFn setup;
  shell::WindowEventFn hook;
  shell::HandoffFn handoff;
  shell::AutostartSettings autostart;
  shell::NotificationSettings notifications;
  std::string state_file;
  shell::ShellConfig config;
  // Not owned. When null, run returns 0 without executing the set-up step; otherwise the shell
  // must outlive the run call.
  FakeShell* run_on = nullptr;

  void add_single_instance(shell::HandoffFn fn) override {
    order.push_back("single-instance");
    handoff = std::move(fn);
  }
  void add_autostart(shell::AutostartSettings s) override {
    order.push_back("autostart");
    autostart = std::move(s);
  }
  void add_notifications(shell::NotificationSettings s) override {
    order.push_back("notifications");
    notifications = std::move(s);
  }
  void add_link_opener() override { order.push_back("link-opener"); }
  void add_window_state(shell::WindowStateSettings s) override {
    order.push_back("window-state");
    state_file = s.file_name;
  }
  // Only the position in the order is kept here; the handler itself is dropped, so no test can
  // call it through this builder.
  void set_command_handler(shell::CommandHandler) override { order.push_back("commands"); }
  void manage(std::shared_ptr<void>) override { order.push_back("state"); }
  void set_setup(shell::SetupFn fn) override {
    order.push_back("setup");
    setup = std::move(fn);
  }
  void set_window_event_hook(shell::WindowEventFn fn) override {
    order.push_back("event-hook");
    hook = std::move(fn);
  }
  Result<int> run(shell::ShellConfig c) override {
    order.push_back("run");
    config = std::move(c);
    if (run_on != nullptr) {
      // Set-up runs inside run, after "run" has been recorded, and its failure becomes the failure
      // of run. That is how an error in set-up reaches the caller of start.
      if (auto done = setup(*run_on); !done) return fail(done.error());
    }
    return 0;
  }
};

TEST(Startup, InstallsFacilitiesInOrderThenRuns) {
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  RecordingBuilder builder;
  TempDir dir;
  FakeShell shell(dir.path());
  builder.run_on = &shell;
  auto code = start(builder, app, {"qorva-messenger"});
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(code.value(), 0);
  // The whole list is compared, so a facility that is added, dropped or moved fails here.
  // Single-instance comes first, and everything is in place before run.
  EXPECT_EQ(builder.order, (std::vector<std::string>{
                               "single-instance", "autostart", "notifications", "link-opener",
                               "window-state", "commands", "state", "setup", "event-hook", "run"}));
  EXPECT_EQ(builder.autostart.app_name, "Qorva Messenger");
  EXPECT_EQ(builder.autostart.args, std::vector<std::string>{"--minimized"});
  EXPECT_EQ(builder.state_file, ".window-state.json");
  EXPECT_EQ(builder.config.identifier, "com.mirtalo.messenger");
  EXPECT_EQ(builder.config.spelling_languages, std::vector<std::string>{"es"});
  // The access rules follow the hosts given to make_settings: the main window may call this
  // command from a page on the primary host.
  EXPECT_TRUE(builder.config.access.admits("qv_app_info", "main",
                                           shell::parse_page_address("https://a.example/")));

  // The hand-off shows the main window, whatever the second launch passed.
  auto& main = *shell.fake("main");
  // Hidden and minimized is the state in which all three steps matter. The call list is cleared
  // because set-up has already shown the window once.
  main.state.visible = false;
  main.state.minimized = true;
  main.calls.clear();
  builder.handoff(shell, {"qorva-messenger", "--minimized"}, "/");
  EXPECT_EQ(main.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));

  // So does a click on one of the program's notifications.
  main.calls.clear();
  // The window's state is not reset after the hand-off, so all three steps are expected again
  // although they have just been made.
  ASSERT_TRUE(builder.notifications.on_click);
  builder.notifications.on_click(shell);
  EXPECT_EQ(main.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));

  // The window-event hook takes both closes and the main window's shortcuts.
  main.calls.clear();
  // The hook answers through the event object it is given, setting close_prevented or key_taken,
  // so the checks read the same object after the call.
  shell::WindowEvent close{shell::WindowEventKind::CloseRequested, main};
  builder.hook(shell, close);
  EXPECT_TRUE(close.close_prevented);
  shell::Keystroke ctrl_q;
  ctrl_q.key = "q";
  ctrl_q.ctrl = true;
  shell::WindowEvent key{shell::WindowEventKind::UnhandledKey, main};
  // The event only points at the keystroke, which therefore has to live until the hook has
  // returned.
  key.key = &ctrl_q;
  builder.hook(shell, key);
  EXPECT_TRUE(key.key_taken);
  EXPECT_EQ(shell.exit_code, 0);
}

// An argument counts only when it equals the switch byte for byte, at any position. Other letter
// case, an attached value, a leading space or one extra trailing byte all make it a different
// argument.
TEST(Startup, MinimizedSwitchIsExact) {
  struct Case {
    std::vector<std::string> args;
    bool minimized;
  };
  const Case cases[] = {
      {{"qorva-messenger"}, false},
      {{"qorva-messenger", "--minimized"}, true},
      {{"--minimized"}, true},  // the program path counts too
      {{"qorva-messenger", "x", "--minimized", "y"}, true},
      {{"qorva-messenger", "--Minimized"}, false},
      {{"qorva-messenger", "--minimized=1"}, false},
      {{"qorva-messenger", "-minimized"}, false},
      {{"qorva-messenger", " --minimized"}, false},
      {{"qorva-messenger", std::string("--minimized\xff")}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_minimized_start(c.args), c.minimized) << ::testing::PrintToString(c.args);
  }
}

// The first two blocks share a folder and stand for two launches of one installation: the second
// finds the marker written by the first. The third block uses a folder of its own where no marker
// can be written.
TEST(Startup, FirstRunTurnsStartAtLoginOnOnce) {
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  TempDir dir;
  {
    FakeShell shell(dir.path());
    ASSERT_TRUE(set_up(shell, app, {"qorva-messenger"}));
    // Switched on first, so the tray's check mark already shows it.
    EXPECT_EQ(shell.registrar.calls, (std::vector<std::string>{"enable", "ask"}));
    // This file is what makes the next start leave the setting alone. Its presence after the first
    // run is a precondition of the second block.
    EXPECT_EQ(test::read_file(dir.path() / "autostart-default"), "1");
    // The main window is created before the tray, and nothing else is created during set-up.
    EXPECT_EQ(shell.log,
              (std::vector<std::string>{"create_window main", "create_tray qorva-tray"}));
    ASSERT_NE(shell.fake_tray(), nullptr);
    EXPECT_TRUE(shell.fake_tray()->options.menu[2].checked);
    // Created hidden at the connection page, then shown.
    ASSERT_EQ(shell.created.size(), 1u);
    const auto& o = shell.created[0];
    EXPECT_EQ(o.label, "main");
    EXPECT_EQ(o.url, "qorva://localhost/index.html");
    EXPECT_EQ(o.title, "Qorva Messenger");
    EXPECT_EQ(std::make_pair(o.width, o.height), std::make_pair(440, 760));
    EXPECT_EQ(std::make_pair(o.min_width, o.min_height), std::make_pair(360, 520));
    EXPECT_TRUE(o.centered);
    EXPECT_FALSE(o.visible);
    // The bridge script, with every build-time token filled in.
    EXPECT_NE(o.page_script.find(R"(const PRODUCT = "Qorva Messenger";)"), std::string::npos);
    // The prefix is common to the build-time tokens, so one search finds any that was left
    // unreplaced in the script.
    EXPECT_EQ(o.page_script.find("@QORVA_"), std::string::npos);
    EXPECT_EQ(shell.fake("main")->calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  }
  {
    FakeShell shell(dir.path());
    ASSERT_TRUE(set_up(shell, app, {"qorva-messenger", "--minimized"}));
    // The user's later choice is left alone.
    EXPECT_EQ(shell.registrar.calls, std::vector<std::string>{"ask"});
    // This fake's registrar starts switched off, so an unchecked item shows that set-up only asked
    // for the state and did not enable it a second time.
    EXPECT_FALSE(shell.fake_tray()->options.menu[2].checked);
    // With the switch the window is still created, but none of the three show steps is made; it
    // stays hidden until something asks for it.
    EXPECT_TRUE(shell.fake("main")->calls.empty());
    EXPECT_FALSE(shell.fake("main")->state.visible);
  }
  {
    // A marker that cannot be written: switched on at every start.
    TempDir other;
    // The shell is given a regular file as its folder. Nothing can be created beneath a file, so
    // writing the marker fails whatever permissions the test runs with.
    std::ofstream(other.path() / "file") << "x";
    FakeShell shell(other.path() / "file");
    // Set-up must still succeed: a marker that cannot be written is not a reason to stop the
    // program from starting.
    ASSERT_TRUE(set_up(shell, app, {"qorva-messenger"}));
    FakeShell again(other.path() / "file");
    ASSERT_TRUE(set_up(again, app, {"qorva-messenger"}));
    EXPECT_EQ(shell.registrar.calls, (std::vector<std::string>{"enable", "ask"}));
    EXPECT_EQ(again.registrar.calls, (std::vector<std::string>{"enable", "ask"}));
  }
}

// Without a main window set-up fails as a whole. The shell's own message has to survive in the
// returned error, and the search allows other text around it.
TEST(Startup, MainWindowFailureEndsSetUp) {
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  FakeShell shell;
  shell.fail_create = "sin pantalla";
  auto done = set_up(shell, app, {});
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("sin pantalla"), std::string::npos);
}

// Each step is attempted whatever became of the one before. With unminimize and show both failing,
// focus is still called, and the function reports nothing to its caller.
TEST(MainWindow, ShowStepsRunInOrderEvenWhenEachFails) {
  FakeShell shell;
  show_main_window(shell);  // no window: nothing happens, nothing fails
  auto& w = shell.add_window("main");
  w.fail(test::WindowOp::unminimize);
  w.fail(test::WindowOp::show);
  show_main_window(shell);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
}

// Options of a tray with the program's id and nothing else.
shell::TrayOptions program_tray() {
  shell::TrayOptions options;
  options.id = kTrayId;
  return options;
}

// Closing the main window is turned into hiding it. Each close stores the window geometry, but the
// notification appears only while its marker file is absent: two closes give two stores and one
// hint.
TEST(MainWindow, CloseHidesToTheTrayWithAOneTimeHint) {
  TempDir dir;
  FakeShell shell(dir.path());
  auto& main = shell.add_window("main");
  ASSERT_TRUE(shell.create_tray(program_tray()));
  for (int close = 0; close < 2; ++close) {
    shell::WindowEvent event{shell::WindowEventKind::CloseRequested, main};
    on_window_event(shell, event);
    EXPECT_TRUE(event.close_prevented);
    EXPECT_FALSE(main.state.visible);
    // Made visible again so that the second pass really checks hiding, instead of finding the
    // window hidden from the first.
    main.state.visible = true;
  }
  EXPECT_EQ(shell.geometry_stores, 2);
  ASSERT_EQ(shell.notifications.shown.size(), 1u);
  EXPECT_EQ(shell.notifications.shown[0].title, "Qorva Messenger sigue abierto");
  EXPECT_EQ(shell.notifications.shown[0].body,
            "Sigue en la bandeja del sistema. Haz clic en su icono para volver.");
  EXPECT_EQ(test::read_file(dir.path() / "tray-hint-shown"), "1");

  // Other windows close normally; other events get no action.
  auto& toast = shell.add_window("toast-0");
  shell::WindowEvent toast_close{shell::WindowEventKind::CloseRequested, toast};
  on_window_event(shell, toast_close);
  EXPECT_FALSE(toast_close.close_prevented);
  // A move must not store the geometry, so the count stays at the two closes made above.
  shell::WindowEvent moved{shell::WindowEventKind::Moved, main};
  on_window_event(shell, moved);
  EXPECT_EQ(shell.geometry_stores, 2);
  // The hook neither hides nor destroys the toast window itself; it leaves the close to take its
  // normal course.
  EXPECT_TRUE(toast.calls.empty());
}

// The hint depends on the marker alone, not on anything remembered in memory. When the marker
// cannot be stored, two closes in one run show two hints.
TEST(MainWindow, HintRepeatsWhenTheMarkerCannotBeWritten) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  FakeShell shell(dir.path() / "file");
  auto& main = shell.add_window("main");
  ASSERT_TRUE(shell.create_tray(program_tray()));
  for (int close = 0; close < 2; ++close) {
    shell::WindowEvent event{shell::WindowEventKind::CloseRequested, main};
    on_window_event(shell, event);
  }
  EXPECT_EQ(shell.notifications.shown.size(), 2u);
}

TEST(Configuration, IdentityHostsAndPages) {
  AppSettings app = make_settings({"a.example", "b.example"}, true);
  EXPECT_EQ(app.version.to_string(), "1.0.0");
  EXPECT_EQ(app.product_name, "Qorva Messenger");
  EXPECT_EQ(std::make_pair(app.hosts.primary, app.hosts.secondary),
            std::make_pair(std::string("a.example"), std::string("b.example")));
  // The window icon at every size window managers and task switchers draw it.
  std::vector<int> sizes;
  for (const auto& icon : app.default_icons) {
    sizes.push_back(icon.width);
    EXPECT_EQ(icon.height, icon.width);
    // Four bytes per pixel without padding: the 16-pixel icon has 16 * 16 * 4 = 1024 bytes.
    EXPECT_EQ(icon.rgba.size(), static_cast<std::size_t>(icon.width * icon.height * 4));
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128}));

  auto index = shipped_page("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html");
  EXPECT_NE(index->bytes.find("Versión "), std::string::npos);
  // The leading slash is optional, and an empty path or a lone slash means the index page. All
  // spellings must give the same bytes.
  for (const char* same : {"index.html", "", "/"}) {
    auto page = shipped_page(same);
    ASSERT_TRUE(page) << same;
    EXPECT_EQ(page->bytes, index->bytes) << same;
  }
  auto toast = shipped_page("/toast.html");
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->content_type, "text/html");
  // The page has to read the same global that the registry's data script assigns before a card is
  // drawn. Renaming it on one side only would leave cards without their data.
  EXPECT_NE(toast->bytes.find("__QV_TOAST__"), std::string::npos);
  // The identity as the pages show it, every build-time token filled in.
  EXPECT_NE(index->bytes.find("<h1><b>Qorva</b> Messenger</h1>"), std::string::npos);
  EXPECT_NE(toast->bytes.find("<title>Aviso de Qorva Messenger</title>"), std::string::npos);
  for (const auto* page : {&index.value(), &toast.value()}) {
    EXPECT_EQ(page->bytes.find("@QORVA_"), std::string::npos);
  }
  auto logo = shipped_page("logo.png");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->content_type, "image/png");
  // The page holds its bytes as characters while the decoder wants unsigned ones. The span only
  // views them, so the logo must stay alive during decoding.
  auto image = shell::decode_png(
      std::span(reinterpret_cast<const std::uint8_t*>(logo->bytes.data()), logo->bytes.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(std::make_pair(image.value().width, image.value().height), std::make_pair(256, 256));
  // Lookup is exact: a shortened name, a parent folder in the path, or another letter case finds
  // nothing.
  for (const char* missing : {"index.htm", "../index.html", "/INDEX.HTML", "manifest.json"}) {
    EXPECT_FALSE(shipped_page(missing)) << missing;
  }
}

// A version that parses must be written back unchanged, including pre-release and build parts.
// Rejected are a missing or a fourth number, a leading zero as in 01.0.0, an empty pre-release
// after the hyphen, and letters in place of numbers.
TEST(Configuration, SemanticVersions) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: does not parse
  };
  const Case cases[] = {{"1.0.0", "1.0.0"},           {"1.2.3-beta.1+exp.5", "1.2.3-beta.1+exp.5"},
                        {"10.20.30+b", "10.20.30+b"}, {"1.0", nullptr},
                        {"01.0.0", nullptr},          {"1.0.0-", nullptr},
                        {"a.b.c", nullptr},           {"1.0.0.0", nullptr}};
  for (const auto& c : cases) {
    auto v = SemanticVersion::parse(c.text);
    // Rejected text is checked on its own, because there is no version to write back.
    if (c.written == nullptr) {
      EXPECT_FALSE(v) << c.text;
    } else {
      ASSERT_TRUE(v) << c.text;
      EXPECT_EQ(v->to_string(), c.written);
    }
  }
}

}  // namespace
}  // namespace qv
