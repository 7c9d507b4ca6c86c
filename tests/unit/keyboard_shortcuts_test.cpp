/*
 * Checks how a key press becomes a shortcut and what the shortcut does to the main window.
 * shortcut_for judges the keystroke alone; on_key_event applies it to the window of the event and
 * sets key_taken when the key was used. Zoom changes go to the page and to a file in the shell's
 * directory, and creating the main window reads that file again.
 */
#include <gtest/gtest.h>

#include "keyboard_shortcuts.h"
#include "main_window.h"
#include "markers.h"
#include "page_zoom.h"
#include "support/fake_shell.h"

namespace qv {
namespace {

using shell::Keystroke;
using test::FakeShell;
using test::TempDir;

// mods holds one letter for each modifier in any order: c for Ctrl, s for Shift, a for Alt, w for
// Super. key("+", "cs") is Ctrl+Shift and the plus key.
Keystroke key(std::string name, std::string mods = "") {
  Keystroke k;
  k.key = std::move(name);
  k.ctrl = mods.find('c') != std::string::npos;
  k.shift = mods.find('s') != std::string::npos;
  k.alt = mods.find('a') != std::string::npos;
  k.super = mods.find('w') != std::string::npos;
  return k;
}

// Shift is let through for the zoom keys only; with a letter or F5 it makes the keystroke mean
// nothing. F5 is the one key that works without Ctrl.
TEST(KeyboardShortcuts, WhichKeysMeanWhat) {
  using S = Shortcut;
  struct Case {
    Keystroke key;
    std::optional<Shortcut> shortcut;
  };
  const Case cases[] = {
      {key("q", "c"), S::Quit},
      {key("w", "c"), S::CloseToTray},
      {key("r", "c"), S::Reload},
      {key("F5"), S::Reload},
      {key("F5", "c"), S::Reload},
      // Zoom keys, with or without the Shift some keyboards need for them.
      {key("+", "c"), S::ZoomIn},
      {key("+", "cs"), S::ZoomIn},
      {key("=", "c"), S::ZoomIn},
      {key("-", "c"), S::ZoomOut},
      {key("-", "cs"), S::ZoomOut},
      {key("0", "c"), S::ZoomReset},
      {key("0", "cs"), S::ZoomReset},
      // Without Ctrl, with other modifiers, or other keys: none.
      {key("q"), std::nullopt},
      {key("r"), std::nullopt},
      {key("+"), std::nullopt},
      {key("0"), std::nullopt},
      {key("q", "cs"), std::nullopt},
      {key("w", "cs"), std::nullopt},
      {key("r", "cs"), std::nullopt},
      {key("q", "ca"), std::nullopt},
      {key("w", "cw"), std::nullopt},
      {key("+", "ca"), std::nullopt},
      {key("F5", "s"), std::nullopt},
      {key("F5", "a"), std::nullopt},
      {key("F4", "c"), std::nullopt},
      {key("Q", "c"), std::nullopt},  // keys arrive in lower case
      {key("k", "c"), std::nullopt},
      {key("", "c"), std::nullopt},
      {key("ñ", "c"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortcut_for(c.key), c.shortcut) << shell::describe(c.key);
  }
}

class KeyEventTest : public ::testing::Test {
 protected:
  // The order of these members matters: the shell takes the path of dir, and main refers to a
  // window added to the shell.
  TempDir dir;
  FakeShell shell{dir.path()};
  test::FakeWindow& main = shell.add_window(kMainLabel);

  // Sends the key as an unused key press of the window; returns whether it was taken.
  bool press(const Keystroke& k, shell::Window& window) {
    shell::WindowEvent event{shell::WindowEventKind::UnhandledKey, window};
    // The event only points at the keystroke, which is enough because the handler is done before
    // press returns.
    event.key = &k;
    on_key_event(shell, event);
    return event.key_taken;
  }
  bool press(const Keystroke& k) { return press(k, main); }
};

TEST_F(KeyEventTest, ActsAsTheTrayAndTheCloseButtonDo) {
  EXPECT_TRUE(press(key("r", "c")));
  // Reloading also brings the window back, as the calls below show, with the script run first.
  EXPECT_EQ(main.scripts, std::vector<std::string>{"location.reload()"});
  EXPECT_EQ(main.calls,
            (std::vector<std::string>{"evaluate_script", "unminimize", "show", "focus"}));
  main.calls.clear();
  // A close request, which the window-event hook hides to the tray.
  EXPECT_TRUE(press(key("w", "c")));
  EXPECT_EQ(main.calls, std::vector<std::string>{"close"});
  EXPECT_FALSE(shell.exit_code);
  EXPECT_TRUE(press(key("q", "c")));
  // Counted over all three presses, so neither reloading nor closing to the tray stored the
  // geometry.
  EXPECT_EQ(shell.geometry_stores, 1);
  EXPECT_EQ(shell.exit_code, 0);
}

TEST_F(KeyEventTest, OtherKeysWindowsAndEventsAreLeftAlone) {
  auto& card = shell.add_window("toast-1");
  // These keys would act in the main window; in a card they are not taken.
  EXPECT_FALSE(press(key("q", "c"), card));
  EXPECT_FALSE(press(key("+", "c"), card));
  EXPECT_FALSE(press(key("k", "c")));
  EXPECT_FALSE(press(key("a")));
  // Other events and a key event without its key go by.
  shell::WindowEvent moved{shell::WindowEventKind::Moved, main};
  on_key_event(shell, moved);
  // The key pointer is left unset, so the handler has to test it before reading the keystroke.
  shell::WindowEvent empty{shell::WindowEventKind::UnhandledKey, main};
  on_key_event(shell, empty);
  EXPECT_FALSE(moved.key_taken || empty.key_taken);
  EXPECT_TRUE(main.calls.empty());
  EXPECT_TRUE(card.calls.empty());
  EXPECT_FALSE(shell.exit_code);
  EXPECT_EQ(shell.geometry_stores, 0);
}

TEST_F(KeyEventTest, ZoomChangesThePageAndIsStored) {
  struct Step {
    Keystroke key;
    double level;
  };
  // Each step starts from the level the one before left: in to 1.1 and 1.25, back to 1.1, reset to
  // 1.0, out to 0.9. The rows can't be reordered.
  const Step steps[] = {
      {key("+", "cs"), 1.1}, {key("=", "c"), 1.25}, {key("-", "c"), 1.1},
      {key("0", "c"), 1.0},  {key("-", "c"), 0.9},
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(press(s.key));
    EXPECT_DOUBLE_EQ(main.state.zoom, s.level) << shell::describe(s.key);
    EXPECT_EQ(test::read_file(dir.path() / kZoomFile), zoom_text(s.level));
  }
  // At a limit, or resetting at 1: taken, and nothing changes or is written.
  main.state.zoom = kMaxZoom;
  main.calls.clear();
  // Planted text, so that a write would show: storing a level of 1 would replace it.
  test::write_file(dir.path() / kZoomFile, "3\n");
  EXPECT_TRUE(press(key("+", "c")));
  main.state.zoom = 1.0;
  EXPECT_TRUE(press(key("0", "c")));
  EXPECT_TRUE(main.calls.empty());
  EXPECT_EQ(test::read_file(dir.path() / kZoomFile), "3\n");

  // A view that refuses the level keeps the stored one.
  main.fail(test::WindowOp::set_zoom);
  // From 1.0 this would have stored 0.9. The key still counts as taken, but the file is written
  // only if the view accepted the level.
  EXPECT_TRUE(press(key("-", "c")));
  EXPECT_EQ(test::read_file(dir.path() / kZoomFile), "3\n");
}

TEST(MainWindowZoom, CreatedAtTheStoredLevel) {
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  struct Case {
    std::optional<std::string> file;
    std::vector<std::string> calls;
  };
  // The level is set only when the file holds a usable one other than 1; a missing file, the text
  // 1 and text that is no number lead to no call.
  const Case cases[] = {
      {std::nullopt, {}},
      {"1.5\n", {"set_zoom(1.5)"}},
      {"1", {}},
      {"muy grande", {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The file has to be there before the window is created, since that is when the level is read.
    if (c.file) test::write_file(dir.path() / kZoomFile, *c.file);
    FakeShell shell(dir.path());
    ASSERT_TRUE(create_main_window(shell, app));
    EXPECT_EQ(shell.fake(kMainLabel)->calls, c.calls) << c.file.value_or("(none)");
  }
}

}  // namespace
}  // namespace qv
