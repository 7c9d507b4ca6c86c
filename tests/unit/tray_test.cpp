/*
 * Checks the tray icon from three sides: the helpers that build its tooltip and pixels, the
 * handlers for clicks and menu choices, and the `qv_unread` command that passes a count on to it.
 * A FakeShell takes the place of the desktop and notes what is asked of its windows, tray and
 * autostart registrar, so the tests compare lists of calls in order. The fixture adds the window
 * and then the tray, whose starting state stands for zero unread messages. The call lists grow
 * until cleared, so steps judged separately clear them first.
 */
#include <gtest/gtest.h>

#include "app_settings.h"
#include "commands.h"
#include "shell/linux/pixmap.h"
#include "support/fake_shell.h"
#include "tray.h"

namespace qv {
namespace {

using test::call;
using test::FakeShell;

// Zero gives the bare name, one takes the singular, and the rest take the plural. The largest
// 32-bit count must print as 4294967295, which a signed conversion would turn into -1.
TEST(Tray, TooltipTexts) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "Qorva Messenger"},
      {1, "Qorva Messenger: 1 mensaje sin leer"},
      {2, "Qorva Messenger: 2 mensajes sin leer"},
      {1000, "Qorva Messenger: 1000 mensajes sin leer"},
      {4294967295u, "Qorva Messenger: 4294967295 mensajes sin leer"},
  };
  for (auto [count, text] : cases) EXPECT_EQ(tray_tooltip("Qorva Messenger", count), text);
}

TEST(Tray, ImagesComeAtThePanelSizesWithTransparentCorners) {
  // 0 and 1 lie on either side of the change from the plain image to the unread one, so both sets
  // are checked.
  for (std::uint32_t count : {0u, 1u}) {
    auto images = tray_images(count);
    ASSERT_TRUE(images) << images.error();
    std::vector<int> sizes;
    for (const auto& image : images.value()) {
      sizes.push_back(image.width);
      EXPECT_EQ(image.height, image.width);
      // Four bytes per pixel: a 16x16 image holds 1024. This has to be an ASSERT because the next
      // line reads byte 3, the alpha of the first pixel.
      ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width * image.height * 4));
      EXPECT_EQ(image.rgba[3], 0) << "top-left alpha at " << image.width;
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48})) << "count " << count;
  }
  auto normal = tray_images(0).value(), unread = tray_images(7).value();
  ASSERT_EQ(normal.size(), unread.size());
  for (std::size_t i = 0; i < normal.size(); ++i) {
    EXPECT_NE(normal[i].rgba, unread[i].rgba) << "size " << normal[i].width;
  }
  // The picture depends on whether anything is unread, not on how much: 1 and 4294967295 give the
  // same pixels.
  auto one = tray_images(1).value(), most = tray_images(4294967295u).value();
  ASSERT_EQ(one.size(), most.size());
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].rgba, most[i].rgba);
}

TEST(Tray, PixmapIsArgbInNetworkOrder) {
  shell::Image image{2, 1, {1, 2, 3, 4, 10, 20, 30, 40}};
  // Alpha moves from last place to first in each pixel: 1, 2, 3, 4 becomes 04 01 02 03, and 10,
  // 20, 30, 40 becomes 28 0a 14 1e in hexadecimal.
  EXPECT_EQ(shell::argb32_network_order(image), std::string("\x04\x01\x02\x03\x28\x0a\x14\x1e", 8));
  // 2x2 pixels need 16 bytes and only 3 are given; the mismatch yields an empty string.
  EXPECT_EQ(shell::argb32_network_order(shell::Image{2, 2, {1, 2, 3}}), "");
}

struct TrayTest : ::testing::Test {
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  FakeShell shell;
  // If the tray cannot be created, the fatal failure here keeps the test body from running, so
  // tray() is not reached without a tray behind it.
  void SetUp() override {
    shell.add_window("main");
    ASSERT_TRUE(create_tray(shell, app));
  }
  test::FakeTray& tray() { return *shell.fake_tray(); }
};

TEST_F(TrayTest, MenuHasTheSixEntriesInOrder) {
  const auto& o = tray().options;
  EXPECT_EQ(o.id, "qorva-tray");
  EXPECT_EQ(o.tooltip, "Qorva Messenger");
  EXPECT_FALSE(o.menu_on_primary);
  using K = shell::MenuItemKind;
  const std::tuple<const char*, const char*, K> expected[] = {
      {"open", "Abrir Qorva Messenger", K::Normal},
      {"", "", K::Separator},
      {"autostart", "Iniciar al abrir la sesión", K::Check},
      {"reload", "Recargar", K::Normal},
      {"", "", K::Separator},
      {"quit", "Salir de Qorva Messenger", K::Normal},
  };
  // The count is checked fatally before the loop indexes six entries.
  ASSERT_EQ(o.menu.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(o.menu[i].id, std::get<0>(expected[i])) << i;
    EXPECT_EQ(o.menu[i].label, std::get<1>(expected[i])) << i;
    EXPECT_EQ(o.menu[i].kind, std::get<2>(expected[i])) << i;
  }
}

TEST_F(TrayTest, AskFailureAtCreationLeavesTheItemUnchecked) {
  FakeShell other;
  // The registration is on, so an unchecked item can only come from the failed question. That
  // failure does not stop the tray from being created.
  other.registrar.enabled = true;
  other.registrar.fail_ask = "ilegible";
  ASSERT_TRUE(create_tray(other, app));
  EXPECT_FALSE(other.fake_tray()->options.menu[2].checked);
  FakeShell broken;
  // A failure of the tray itself is different: it is returned, with the shell's own text inside
  // the message.
  broken.fail_tray = "sin bus de sesión";
  auto created = create_tray(broken, app);
  ASSERT_FALSE(created);
  EXPECT_NE(created.error().find("sin bus de sesión"), std::string::npos);
}

TEST_F(TrayTest, OnlyThePrimaryReleaseShowsTheWindow) {
  auto& main = *shell.fake("main");
  using E = shell::TrayEventKind;
  // One click brings a press and a release. Acting on both would raise the window twice, so only
  // the primary release counts.
  for (E kind : {E::PrimaryPress, E::SecondaryPress, E::SecondaryRelease, E::MiddleRelease,
                 E::DoubleClick, E::Enter, E::Move, E::Leave}) {
    on_tray_event(shell, kind);
  }
  EXPECT_TRUE(main.calls.empty());
  on_tray_event(shell, E::PrimaryRelease);
  EXPECT_EQ(main.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
}

// The handler asks for the current state, requests the opposite, then asks again and sets the mark
// from the second answer. When asking fails, the state is taken as off: the handler enables, and
// the mark ends unchecked because the second question fails too. When the change fails, the second
// answer is still "on" and the mark stays checked.
TEST_F(TrayTest, AutostartItemFollowsTheRegistrationNotTheMark) {
  struct Case {
    const char* what;
    bool enabled;
    bool fail_ask, fail_change;
    std::vector<std::string> calls;
    const char* mark;
  };
  const Case cases[] = {
      {"on → off", true, false, false, {"ask", "disable", "ask"}, "checked autostart false"},
      {"off → on", false, false, false, {"ask", "enable", "ask"}, "checked autostart true"},
      {"ask fails → enable",
       true,
       true,
       false,
       {"ask", "enable", "ask"},
       "checked autostart false"},
      {"read-only: mark shows the real state",
       true,
       false,
       true,
       {"ask", "disable", "ask"},
       "checked autostart true"},
  };
  for (const auto& c : cases) {
    // A fresh registrar drops the previous case's calls and failures. The tray lives through all
    // the cases, so its calls are cleared separately.
    shell.registrar = {};
    shell.registrar.enabled = c.enabled;
    if (c.fail_ask) shell.registrar.fail_ask = "ilegible";
    if (c.fail_change) shell.registrar.fail_change = "solo lectura";
    tray().calls.clear();
    on_tray_menu(shell, "autostart");
    EXPECT_EQ(shell.registrar.calls, c.calls) << c.what;
    EXPECT_EQ(tray().calls, std::vector<std::string>{c.mark}) << c.what;
  }
}

TEST_F(TrayTest, OpenReloadQuitAndUnknownItems) {
  auto& main = *shell.fake("main");
  on_tray_menu(shell, "open");
  EXPECT_EQ(main.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  main.calls.clear();
  on_tray_menu(shell, "reload");
  EXPECT_EQ(main.scripts, std::vector<std::string>{"location.reload()"});
  // Reloading also brings the window forward, after the script has been sent.
  EXPECT_EQ(main.calls,
            (std::vector<std::string>{"evaluate_script", "unminimize", "show", "focus"}));
  main.calls.clear();
  // Ids must match exactly: a capital letter or a trailing space makes them unknown, and unknown
  // ids do nothing.
  for (const char* other : {"Open", "quit ", "", "separator"}) on_tray_menu(shell, other);
  EXPECT_TRUE(main.calls.empty());
  EXPECT_FALSE(shell.exit_code);
  on_tray_menu(shell, "quit");
  EXPECT_EQ(shell.geometry_stores, 1);
  EXPECT_EQ(shell.exit_code, 0);
}

TEST_F(TrayTest, UnreadChangesTheTrayOnlyWhenTheCountChanges) {
  auto state = std::make_shared<CommandState>();
  auto handler = make_command_handler(app, state);
  auto report = [&](nlohmann::json count) {
    // Clearing first means each expectation sees only what its own report caused.
    tray().calls.clear();
    return call(handler, shell, "qv_unread", {{"count", count}}).text();
  };
  EXPECT_EQ(report(0), "null");  // the start already shows 0
  EXPECT_TRUE(tray().calls.empty());
  EXPECT_EQ(report(1), "null");
  EXPECT_EQ(tray().calls,
            (std::vector<std::string>{"images 16x16 22x22 24x24 32x32 48x48",
                                      "tooltip Qorva Messenger: 1 mensaje sin leer"}));
  EXPECT_EQ(report(1), "null");
  EXPECT_TRUE(tray().calls.empty());
  // Finding the text at position 0 means the answer starts with it; what follows is left open.
  EXPECT_EQ(report(-1).rfind("error: invalid args `count` for command `qv_unread`", 0), 0u);
  EXPECT_EQ(report(1), "null");  // the refused report left 1 remembered
  EXPECT_TRUE(tray().calls.empty());
  tray().fail_image = "imagen rechazada";
  EXPECT_EQ(report(2), "null");  // the tooltip is still set
  EXPECT_EQ(tray().calls,
            (std::vector<std::string>{"images 16x16 22x22 24x24 32x32 48x48",
                                      "tooltip Qorva Messenger: 2 mensajes sin leer"}));
  // Image and tooltip now both fail, and the page still gets the plain "null" answer.
  tray().fail_tooltip = "rechazado";
  EXPECT_EQ(report(0), "null");
}

TEST(Unread, ReportWhileThereIsNoTrayIsRemembered) {
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  auto state = std::make_shared<CommandState>();
  auto handler = make_command_handler(app, state);
  FakeShell shell;
  shell.add_window("main");
  EXPECT_EQ(call(handler, shell, "qv_unread", {{"count", 3}}).text(), "null");
  // The count is kept in the shared state even though there is no tray to show it.
  EXPECT_EQ(state->last_unread.load(), 3u);
  ASSERT_TRUE(create_tray(shell, app));
  EXPECT_EQ(call(handler, shell, "qv_unread", {{"count", 3}}).text(), "null");
  EXPECT_TRUE(shell.fake_tray()->calls.empty());  // same count: the tray is not updated
  EXPECT_EQ(call(handler, shell, "qv_unread", {{"count", 4}}).text(), "null");
  // The two calls are the images and the tooltip.
  EXPECT_EQ(shell.fake_tray()->calls.size(), 2u);
}

}  // namespace
}  // namespace qv
