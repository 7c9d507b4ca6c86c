// The windows and trays every backend's shell holds by label (PlatformShell), on a
// shell whose backend makes fakes: the checks on labels come before the backend is
// asked, and what it fails to make leaves no trace.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform_shell.h"
#include "support/fake_shell.h"
#include "support/fake_window.h"

namespace qv::shell {
namespace {

using Log = std::vector<std::string>;

// make_window and make_tray log the attempt first and then return a fake or the failure set for
// them, so attempts that fail show in the log as well. Work given to run_on_ui or spawn runs at
// once on the calling thread, which keeps the tests free of waiting.
class FakeBackendShell final : public PlatformShell {
 public:
  explicit FakeBackendShell(bool one_tray = false) : PlatformShell(one_tray) {}

  Log log;
  // While one of these is set, making a window or a tray fails with that message; reset() lets it
  // succeed again.
  std::optional<std::string> fail_window, fail_tray;

  // What a backend does when a window's native side is gone.
  bool window_gone(Window& window) { return forget_window(window) != nullptr; }

  Result<void> start() override { return {}; }
  int run_loop() override { return 0; }
  void exit_work() override {}
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Monitor> monitor_of(Window&) override { return std::nullopt; }
  std::optional<std::filesystem::path> app_data_dir() override { return std::nullopt; }
  void run_on_ui(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()> fn) override { fn(); }
  bool on_ui_thread() const override { return true; }
  void exit(int) override {}

 private:
  Result<std::unique_ptr<Window>> make_window(const WindowOptions& options) override {
    log.push_back("make-window " + options.label);
    if (fail_window) return fail(*fail_window);
    return std::unique_ptr<Window>(std::make_unique<test::FakeWindow>(options.label));
  }
  // The entry lists the calls the window had received so far, so "after show focus" means it was
  // shown before its page was opened. The cast holds because make_window makes nothing but
  // FakeWindow.
  void open_page(Window& window, const WindowOptions& options) override {
    // Placed and shown as asked by now.
    std::string shown;
    for (const auto& call : static_cast<test::FakeWindow&>(window).calls) shown += " " + call;
    log.push_back("open-page " + options.url + " after" + shown);
  }
  Result<std::unique_ptr<TrayIcon>> make_tray(TrayOptions options) override {
    log.push_back("make-tray " + options.id);
    if (fail_tray) return fail(*fail_tray);
    auto tray = std::make_unique<test::FakeTray>();
    tray->options = std::move(options);
    return std::unique_ptr<TrayIcon>(std::move(tray));
  }
};

// Hidden and without focus unless asked, so a plain call gives a window on which the shell makes
// no call before opening the page.
WindowOptions window_options(std::string label, bool visible = false, bool focus = false) {
  WindowOptions options;
  options.label = std::move(label);
  options.url = "qv://pagina";
  options.visible = visible;
  options.focus_on_show = focus;
  return options;
}

TrayOptions tray_options(std::string id) {
  TrayOptions options;
  options.id = std::move(id);
  return options;
}

TEST(PlatformShell, WindowsAreHeldByLabelAndTheLabelIsCheckedFirst) {
  FakeBackendShell shell;
  auto main = shell.create_window(window_options("main", true, true));
  ASSERT_TRUE(main) << main.error();
  auto hidden = shell.create_window(window_options("cards"));
  ASSERT_TRUE(hidden) << hidden.error();
  EXPECT_EQ(shell.log, (Log{"make-window main", "open-page qv://pagina after show focus",
                            "make-window cards", "open-page qv://pagina after"}));
  EXPECT_EQ(shell.find_window("main"), main.value());
  EXPECT_EQ(shell.find_window("otra"), nullptr);
  // Not the order of creation: "cards" was made second but comes first, as its label sorts before
  // "main".
  EXPECT_EQ(shell.windows(), (std::vector<Window*>{hidden.value(), main.value()}));

  // Cleared so that the check below sees only the two refused creations.
  shell.log.clear();
  auto unnamed = shell.create_window(window_options(""));
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), "una ventana necesita una etiqueta");
  auto again = shell.create_window(window_options("main"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "ya existe una ventana con la etiqueta main");
  // Still empty: neither refusal got as far as make_window.
  EXPECT_TRUE(shell.log.empty());
  EXPECT_EQ(shell.find_window("main"), main.value());

  // What the backend fails to make leaves its label free.
  shell.fail_window = "sin motor";
  auto refused = shell.create_window(window_options("extra"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "sin motor");
  EXPECT_EQ(shell.find_window("extra"), nullptr);
  // The same label is tried again with the failure lifted; had the failed attempt kept it, this
  // would be refused as a duplicate.
  shell.fail_window.reset();
  EXPECT_TRUE(shell.create_window(window_options("extra")));
}

TEST(PlatformShell, AGoneWindowFreesItsLabelOnlyWhenItIsTheOneHeldThere) {
  FakeBackendShell shell;
  auto main = shell.create_window(window_options("main"));
  ASSERT_TRUE(main) << main.error();
  // Same label, different object: comparing labels alone would drop the shell's own window here.
  test::FakeWindow stranger("main");
  EXPECT_FALSE(shell.window_gone(stranger));
  EXPECT_EQ(shell.find_window("main"), main.value());

  // The shell gives the window up here, so the pointer in main is not used after this line.
  EXPECT_TRUE(shell.window_gone(*main.value()));
  EXPECT_EQ(shell.find_window("main"), nullptr);
  EXPECT_TRUE(shell.windows().empty());
  EXPECT_TRUE(shell.create_window(window_options("main")));
}

TEST(PlatformShell, TraysAreHeldByIdAndAOneTrayShellTakesNoSecond) {
  struct Case {
    const char* name;
    bool one_tray;
    const char* second_id;
    // Empty when the second tray is allowed.
    std::optional<std::string> second_fails;
  };
  // A one-tray shell refuses because a tray exists, before it looks at the id: even the same id
  // gets the message that names none.
  const Case cases[] = {
      {"the same id", false, "main", "ya existe un icono de bandeja main"},
      {"another id", false, "otra", std::nullopt},
      {"the same id, one tray", true, "main", "el icono de bandeja ya existe"},
      {"another id, one tray", true, "otra", "el icono de bandeja ya existe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackendShell shell(c.one_tray);
    auto first = shell.create_tray(tray_options("main"));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(shell.find_tray("main"), first.value());
    auto second = shell.create_tray(tray_options(c.second_id));
    if (c.second_fails) {
      ASSERT_FALSE(second);
      EXPECT_EQ(second.error(), *c.second_fails);
      // The single entry is the first tray's; the refused one did not reach make_tray.
      EXPECT_EQ(shell.log, Log{"make-tray main"});
    } else {
      ASSERT_TRUE(second) << second.error();
      EXPECT_EQ(shell.find_tray(c.second_id), second.value());
    }
    // Refused or accepted, the second tray leaves the first one in place.
    EXPECT_EQ(shell.find_tray("main"), first.value());
  }

  // What the backend fails to make leaves its id free.
  FakeBackendShell shell(true);
  // On a one-tray shell a failed attempt must not use up the only place either, or the creation at
  // the end would be refused.
  shell.fail_tray = "sin bandeja";
  auto refused = shell.create_tray(tray_options("main"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "sin bandeja");
  EXPECT_EQ(shell.find_tray("main"), nullptr);
  shell.fail_tray.reset();
  EXPECT_TRUE(shell.create_tray(tray_options("main")));
}

}  // namespace
}  // namespace qv::shell
