/*
 * Checks how the main window is put away on close or a minimised start, and how it comes back when
 * the tray icon loses its host. Events go through a fake shell that records the window's calls,
 * its state and the notifications. The tray's host answer has three values, shown, absent and not
 * known yet, and decides between hiding and minimising. The last test calls the host-change
 * handler directly, while the two before it go through set_up and the fake tray.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_settings.h"
#include "main_window.h"
#include "put_away.h"
#include "startup.h"
#include "support/fake_shell.h"
#include "tray.h"

namespace qv {
namespace {

using test::FakeShell;
using test::TempDir;
using Calls = std::vector<std::string>;

// Options of a tray with the program's id and nothing else.
shell::TrayOptions program_tray() {
  shell::TrayOptions options;
  options.id = kTrayId;
  return options;
}

// What a host answer is, in a case's name.
const char* answer(std::optional<bool> shown) {
  if (!shown) return "not known yet";
  return *shown ? "shown" : "absent";
}

// Sends a close request as the shell would. The main window must already exist, since the pointer
// to it is dereferenced. However the window is put away, the handler has to prevent the close.
void close_main(FakeShell& shell) {
  shell::WindowEvent event{shell::WindowEventKind::CloseRequested, *shell.fake("main")};
  on_window_event(shell, event);
  EXPECT_TRUE(event.close_prevented);
}

TEST(PutAway, CloseHidesToTheTrayOnlyWhereAHostShowsTheIcon) {
  struct Case {
    bool tray;
    std::optional<bool> shown;
    Calls calls;
    bool visible, minimized, hint;
  };
  // Hiding needs both a tray and a host known to show its icon. An answer not known yet is handled
  // like an absent one, so the window is minimised and stays within reach of the user.
  const Case cases[] = {
      {true, true, {"hide"}, false, false, true},
      {true, false, {"minimize"}, true, true, false},
      {true, std::nullopt, {"minimize"}, true, true, false},
      {false, std::nullopt, {"minimize"}, true, true, false},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.tray ? "tray " : "no tray ") + answer(c.shown);
    TempDir dir;
    FakeShell shell(dir.path());
    auto& main = shell.add_window("main");
    if (c.tray) {
      ASSERT_TRUE(shell.create_tray(program_tray()));
      shell.fake_tray()->shown_by_host = c.shown;
    }
    close_main(shell);
    EXPECT_EQ(main.calls, c.calls) << what;
    EXPECT_EQ(main.state.visible, c.visible) << what;
    EXPECT_EQ(main.state.minimized, c.minimized) << what;
    EXPECT_EQ(shell.notifications.shown.size(), c.hint ? 1u : 0u) << what;
    // The marker says the hint was shown, so without it there is none.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "tray-hint-shown"), c.hint) << what;
    EXPECT_EQ(shell.geometry_stores, 1) << what;
  }
}

TEST(PutAway, TheHintWaitsForTheFirstCloseIntoTheTray) {
  TempDir dir;
  FakeShell shell(dir.path());
  // This has to be set before set_up, because the tray made there starts with this answer.
  shell.tray_shown_by_host = false;
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  ASSERT_TRUE(set_up(shell, app, {"qorva-messenger"}));
  auto& main = *shell.fake("main");
  auto& tray = *shell.fake_tray();

  // Two closes without a host minimise the window and must not use up the hint, which is still due
  // at the first close that hides.
  close_main(shell);
  close_main(shell);
  EXPECT_TRUE(shell.notifications.shown.empty());

  tray.host_change(shell, true);
  main.calls.clear();
  close_main(shell);
  EXPECT_EQ(main.calls, Calls{"hide"});
  ASSERT_EQ(shell.notifications.shown.size(), 1u);
  EXPECT_EQ(shell.notifications.shown[0].title, "Qorva Messenger sigue abierto");

  // The host goes: the hidden window comes back minimised, and closes minimise again.
  main.calls.clear();
  tray.host_change(shell, false);
  close_main(shell);
  EXPECT_EQ(main.calls, (Calls{"minimize", "minimize"}));
  EXPECT_TRUE(main.state.visible);
  EXPECT_EQ(shell.notifications.shown.size(), 1u);
}

TEST(PutAway, MinimisedStartWaitsForTheTraysAnswer) {
  struct Case {
    std::optional<bool> first;  // the tray's answer at set-up
    std::optional<bool> later;  // its report after, if any
    Calls calls;
    bool visible;
  };
  // An unknown answer leaves the window hidden with no calls until a report comes. A later false
  // then minimises it, just as a false known at set-up does.
  const Case cases[] = {
      {true, std::nullopt, {}, false},           {false, std::nullopt, {"minimize"}, true},
      {std::nullopt, std::nullopt, {}, false},   {std::nullopt, true, {}, false},
      {std::nullopt, false, {"minimize"}, true},
  };
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  for (const auto& c : cases) {
    const std::string what =
        std::string(answer(c.first)) + ", then " + (c.later ? answer(c.later) : "no report");
    FakeShell shell;
    shell.tray_shown_by_host = c.first;
    ASSERT_TRUE(set_up(shell, app, {"qorva-messenger", "--minimized"})) << what;
    if (c.later) shell.fake_tray()->host_change(shell, *c.later);
    auto& main = *shell.fake("main");
    EXPECT_EQ(main.calls, c.calls) << what;
    EXPECT_EQ(main.state.visible, c.visible) << what;
    // The window becomes visible here by being minimised, so one expected value serves for both
    // states.
    EXPECT_EQ(main.state.minimized, c.visible) << what;
    EXPECT_FALSE(main.state.focused) << what;
    EXPECT_TRUE(shell.notifications.shown.empty()) << what;
  }
}

TEST(PutAway, WithoutAHostOnlyAHiddenWindowComesBack) {
  struct Case {
    const char* what;
    bool shown;
    bool visible, minimized;
    bool visibility_unreadable;
    Calls calls;
  };
  // A window is brought back if the host is gone and the window is known to be hidden. When
  // visibility cannot be read, it is left alone, even though the fake's own state says hidden.
  const Case cases[] = {
      {"host gone, window hidden", false, false, false, false, {"minimize"}},
      {"host gone, window shown", false, true, false, false, {}},
      {"host gone, window minimised", false, true, true, false, {}},
      {"host gone, visibility unreadable", false, false, false, true, {}},
      {"host came, window hidden", true, false, false, false, {}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    auto& main = shell.add_window("main");
    main.state.visible = c.visible;
    main.state.minimized = c.minimized;
    if (c.visibility_unreadable) main.fail(test::WindowOp::is_visible);
    on_tray_host_change(shell, c.shown);
    EXPECT_EQ(main.calls, c.calls) << c.what;
  }
  FakeShell empty;
  on_tray_host_change(empty, false);  // no main window: nothing to bring back
}

}  // namespace
}  // namespace qv
