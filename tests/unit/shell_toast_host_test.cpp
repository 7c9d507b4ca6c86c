/*
 * Runs ShellToastHost and the toast registry against a fake shell, first with the event loop alive
 * and then after it has ended. The first test makes the same calls from the UI thread and from a
 * worker and expects identical window operations. The second expects failure values, or no effect
 * at all, from the host's operations. The fake's flags choose the situation, and the windows,
 * calls and scripts it records are what the checks read.
 */
#include "toasts/shell_toast_host.h"

#include <gtest/gtest.h>

#include "main_window.h"
#include "support/fake_shell.h"
#include "toasts/toasts.h"

namespace qv::toasts {
namespace {

using test::FakeShell;

ToastPayload payload(const std::string& name) {
  return ToastPayload{"message", name, "Hola", "#123456", std::nullopt, 1};
}

const ServerHosts kHosts{"app.qorva.example", "backup.qorva.example"};
// The work area is 40 pixels lower than the monitor, so the height of 1040 checked below cannot
// come from the full 1080-pixel bounds.
const shell::Monitor kMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true};

TEST(ShellToastHost, DoesTheWindowWorkOnTheUiThreadFromAnyThread) {
  for (bool from_worker : {false, true}) {
    SCOPED_TRACE(from_worker ? "from a worker" : "on the UI thread");
    FakeShell shell;
    shell.monitor_list = {kMonitor};
    shell.add_window("main");
    shell.from_worker = from_worker;
    ShellToastHost host(shell, main_window_for_toasts(shell, kHosts));
    Toasts toasts;
    ASSERT_TRUE(toasts.show_toast(host, "message", "\"ana\"", payload("Ana")));
    ASSERT_EQ(shell.created.size(), 1u);
    EXPECT_EQ(shell.created[0].label, "toast-0");
    EXPECT_EQ(shell.created[0].url, "qorva://localhost/toast.html");
    EXPECT_EQ(shell.created[0].title, "Aviso de Qorva Messenger");
    EXPECT_EQ(shell.created[0].related_to, "main");
    EXPECT_TRUE(host.exists("toast-0"));
    ASSERT_TRUE(host.work_area());
    EXPECT_EQ(host.work_area()->height, 1040);
    host.move("toast-0", {5, 6});
    EXPECT_EQ(shell.fake("toast-0")->calls.back(), "set_outer_position(5,6)");
    host.destroy("toast-0");
    EXPECT_EQ(shell.fake("toast-0")->calls.back(), "destroy");
  }
}

// The shell drops UI work once its event loop has ended; a worker waiting for it is
// let go with a failure value, and the registry stays usable.
TEST(ShellToastHost, OnceTheEventLoopHasEndedEveryOperationComesBackWithNothingDone) {
  FakeShell shell;
  shell.monitor_list = {kMonitor};
  shell.add_window("main");
  shell.from_worker = true;
  shell.ui_loop_ended = true;
  ShellToastHost host(shell, main_window_for_toasts(shell, kHosts));
  Toasts toasts;

  // The failure arrives as an ordinary error value, so the registry is not marked broken and keeps
  // no entry for the card.
  auto shown = toasts.show_toast(host, "message", "\"ana\"", payload("Ana"));
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), kQuitting);
  EXPECT_FALSE(toasts.broken());
  EXPECT_TRUE(toasts.entries().empty());
  EXPECT_TRUE(shell.created.empty());

  EXPECT_FALSE(host.work_area());
  // A window with this label was added above, so false means the question was not answered on the
  // UI thread, not that the window is missing.
  EXPECT_FALSE(host.exists("main"));
  auto created = host.create_card(CardWindow{"toast-9", {0, 0}, ""});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), kQuitting);
  host.move("main", {1, 2});
  host.destroy("main");
  host.evaluate("main", "1");
  host.show_main_window();
  toasts.click(host, "toast-0");
  EXPECT_TRUE(shell.fake("main")->calls.empty());
  EXPECT_TRUE(shell.fake("main")->scripts.empty());
}

}  // namespace
}  // namespace qv::toasts
