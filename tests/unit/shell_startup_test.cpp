// The start-up every backend runs (Startup::run), on a platform that records
// what it is asked for: the order of the effects, where a hand-off goes, and each
// way start-up ends early.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/startup.h"
#include "support/fake_shell.h"

namespace qv::shell {
namespace {

using Log = std::vector<std::string>;
using Outcome = SingleInstance::Outcome;

// Left at its defaults, a script describes a run that succeeds: this launch is the primary one, no
// step fails and the loop returns 0. A test changes just the fields its case is about.
struct Script {
  Outcome outcome = Outcome::Primary;
  // Each of these is both switch and message: an empty optional lets the step succeed, a set one
  // makes it fail with that text. fail_setup is read by the set-up callback in the test rather
  // than by a fake.
  std::optional<std::string> fail_lock, fail_notifier, fail_display, fail_start, fail_setup,
      fail_listen;
  int loop_code = 0;
  std::optional<Handoff> handoff_in_loop;  // a second launch while the loop runs
  // Answers both the platform's data_dir and the shell's app_data_dir, so the two agree within a
  // run.
  std::optional<std::filesystem::path> data_dir;
};

// What the fakes share: the script, the log, and the instance's hand-off listener.
struct Recording {
  Script script;
  Log log;
  // Stays empty until listen succeeds, which is why run_loop tests it before calling.
  std::function<void(Handoff)> listener;
  bool shell_got_handler = false;
  // Remains nullopt if the shell never starts or has no window-state store, which differs from a
  // store that was loaded but holds no records.
  std::optional<WindowRecords> loaded;  // the window-state store as the shell saw it
};

// Logs its destruction but not its construction, so "instance gone" in a log shows that a primary
// instance had been made. The fakes hold the Recording by reference, so it must outlive them.
class RecordingInstance final : public SingleInstance {
 public:
  explicit RecordingInstance(Recording& run) : run_(run) {}
  ~RecordingInstance() override { run_.log.push_back("instance gone"); }
  Result<void> listen(std::function<void(Handoff)> on_handoff) override {
    run_.log.push_back("listen");
    // The step is logged before the scripted failure is returned, here and in the other fakes, so
    // a log shows the failing step as its last entry before the teardown.
    if (run_.script.fail_listen) return fail(*run_.script.fail_listen);
    run_.listener = std::move(on_handoff);
    return {};
  }
  void release() override { run_.log.push_back("release"); }

 private:
  Recording& run_;
};

class RecordingShell final : public PlatformShell {
 public:
  explicit RecordingShell(Recording& run) : run_(run) {}
  ~RecordingShell() override { run_.log.push_back("shell gone"); }

  Result<void> start() override {
    run_.log.push_back("start");
    // The store is copied out here, before any scripted failure, because the test can only prove
    // it was filled ahead of start by looking at it during start.
    if (auto* store = window_state()) run_.loaded = store->records();
    if (run_.script.fail_start) return fail(*run_.script.fail_start);
    return {};
  }
  int run_loop() override {
    run_.log.push_back("run-loop");
    // The listener is called synchronously, so whatever a hand-off logs falls between "run-loop"
    // and "exit-work".
    if (run_.script.handoff_in_loop && run_.listener) run_.listener(*run_.script.handoff_in_loop);
    return run_.script.loop_code;
  }
  void exit_work() override { run_.log.push_back("exit-work"); }

  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Monitor> monitor_of(Window&) override { return std::nullopt; }
  std::optional<std::filesystem::path> app_data_dir() override { return run_.script.data_dir; }
  // Work runs inline on the calling thread, here and in spawn, which keeps the order of the log
  // deterministic.
  void run_on_ui(std::function<void()> fn) override { fn(); }
  void spawn(std::function<void()> fn) override { fn(); }
  bool on_ui_thread() const override { return true; }
  void exit(int) override {}

 private:
  Result<std::unique_ptr<Window>> make_window(const WindowOptions&) override {
    return fail("no windows");
  }
  void open_page(Window&, const WindowOptions&) override {}
  Result<std::unique_ptr<TrayIcon>> make_tray(TrayOptions) override { return fail("no tray"); }

  Recording& run_;
};

class RecordingPlatform final : public Platform {
 public:
  explicit RecordingPlatform(Recording& run) : run_(run) { run_.log.push_back("platform"); }
  ~RecordingPlatform() override { run_.log.push_back("platform gone"); }

  // Fills primary for Outcome::Primary alone. On the other outcomes, or when the lock fails, no
  // instance exists, so those logs go from "single-instance" straight to "platform gone".
  Result<Outcome> single_instance(const ShellConfig&,
                                  std::unique_ptr<SingleInstance>& primary) override {
    run_.log.push_back("single-instance");
    if (run_.script.fail_lock) return fail(*run_.script.fail_lock);
    if (run_.script.outcome == Outcome::Primary)
      primary = std::make_unique<RecordingInstance>(run_);
    return run_.script.outcome;
  }
  std::unique_ptr<AutostartRegistrar> autostart(const ShellConfig&,
                                                const AutostartSettings& settings) override {
    run_.log.push_back("autostart " + settings.app_name);
    return std::make_unique<test::FakeAutostart>();
  }
  Result<std::unique_ptr<Notifier>> notifier(const ShellConfig&,
                                             const NotificationSettings&) override {
    run_.log.push_back("notifier");
    if (run_.script.fail_notifier) return fail(*run_.script.fail_notifier);
    return std::unique_ptr<Notifier>(std::make_unique<test::FakeNotifier>());
  }
  std::unique_ptr<LinkOpener> link_opener() override {
    run_.log.push_back("link-opener");
    return std::make_unique<test::FakeLinkOpener>();
  }
  std::optional<std::filesystem::path> data_dir(const std::string& identifier) override {
    run_.log.push_back("data-dir " + identifier);
    return run_.script.data_dir;
  }
  Result<void> open_display() override {
    run_.log.push_back("open-display");
    if (run_.script.fail_display) return fail(*run_.script.fail_display);
    return {};
  }
  std::unique_ptr<PlatformShell> make_shell(ShellConfig config, CommandHandler handler,
                                            WindowEventFn) override {
    run_.log.push_back("make-shell " + config.identifier);
    // Keeps only whether a callable handler arrived; the handler itself is never run.
    run_.shell_got_handler = static_cast<bool>(handler);
    return std::make_unique<RecordingShell>(run_);
  }
  // What the platform keeps beside the shell.
  void attach(PlatformShell&) override { run_.log.push_back("attach"); }
  void ready() override { run_.log.push_back("ready"); }
  void detach() override { run_.log.push_back("companion gone"); }
  // Delivers at once, after logging the startup id, so a log shows the hand-off passing through
  // the platform before the application's callback sees it.
  void hand_off(Handoff handoff, std::function<void(const Handoff&)> deliver) override {
    run_.log.push_back("hand-off " + handoff.startup_id);
    deliver(handoff);
  }

 private:
  Recording& run_;
};

// Startup receives a factory, and "platform" is logged when that factory is called. The lambda
// captures run by reference, so the Recording has to be declared before the Startup and outlive
// it.
Startup recording_startup(Recording& run) {
  return Startup([&run] { return std::make_unique<RecordingPlatform>(run); });
}

ShellConfig config_for(const std::string& identifier) {
  ShellConfig config;
  config.identifier = identifier;
  return config;
}

TEST(ShellStartup, RunsTheStepsInTheirOrderThenTheShellAndHandsOffThroughThePlatform) {
  test::TempDir dir;
  test::write_file(dir.path() / "estado.json", R"({"main": {"width": 640, "height": 480}})");
  Recording run;
  run.script.data_dir = dir.path();
  run.script.loop_code = 7;
  // The three parts are traced separately: "token-1" appears in the platform's "hand-off" entry,
  // while "--abrir" and the folder appear in the "on-handoff" entry written by the callback below.
  run.script.handoff_in_loop = Handoff{{"--abrir"}, "/tmp/aquí", "token-1"};
  Startup builder = recording_startup(run);
  Shell* set_up_on = nullptr;
  Shell* handed_to = nullptr;
  builder.add_window_state({"estado.json"});
  builder.add_autostart({"Qorva", {"--minimized"}});
  builder.add_single_instance(
      [&](Shell& shell, const std::vector<std::string>& args, const std::string& cwd) {
        handed_to = &shell;
        run.log.push_back("on-handoff " + args.at(0) + " " + cwd);
      });
  builder.add_link_opener();
  builder.add_notifications({});
  builder.set_command_handler([](Shell&, Call&) { return false; });
  builder.set_setup([&](Shell& shell) -> Result<void> {
    set_up_on = &shell;
    run.log.push_back("setup");
    return {};
  });

  auto code = builder.run(config_for("com.example.app"));
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(code.value(), 7);
  // Compares the whole sequence, so an extra, missing or swapped step fails. The builder is still
  // alive here, so the teardown entries must have been logged before run returned. They end with
  // companion, shell, instance and platform, in that order.
  EXPECT_EQ(run.log, (Log{"platform",
                          "data-dir com.example.app",
                          "autostart Qorva",
                          "single-instance",
                          "link-opener",
                          "notifier",
                          "open-display",
                          "make-shell com.example.app",
                          "start",
                          "attach",
                          "setup",
                          "listen",
                          "ready",
                          "run-loop",
                          "hand-off token-1",
                          "on-handoff --abrir /tmp/aquí",
                          "exit-work",
                          "release",
                          "companion gone",
                          "shell gone",
                          "instance gone",
                          "platform gone"}));
  // Without this check, two pointers that were never set would compare equal below and the test
  // would pass.
  ASSERT_NE(set_up_on, nullptr);
  EXPECT_EQ(handed_to, set_up_on);
  EXPECT_TRUE(run.shell_got_handler);
  // The window-state file was read from the data folder before the shell started.
  ASSERT_TRUE(run.loaded.has_value());
  // Stops the test before at(0) could throw on an empty list.
  ASSERT_EQ(run.loaded->size(), 1u);
  EXPECT_EQ(run.loaded->at(0).first, "main");
  EXPECT_EQ(run.loaded->at(0).second.width, 640u);
}

// Runs a table of scripts, each changing one thing from the defaults, and compares the result and
// the full log. None of the expected logs contains "ready", "run-loop", "exit-work" or "release",
// since each case ends before the loop.
TEST(ShellStartup, EndsEarlyWithoutMakingWhatComesLater) {
  struct Case {
    const char* name;
    Script script;
    std::optional<std::string> failure;  // none: ends with 0
    Log log;
  };
  // Builds a Script from the defaults with one change applied, so a table row states only what
  // sets it apart.
  auto script = [](auto change) {
    Script s;
    change(s);
    return s;
  };
  // Every case adds the single instance, then notifications.
  const Log made = {"platform",     "single-instance", "notifier",
                    "open-display", "make-shell id",   "start"};
  // Appends to a copy of the six shared entries. For the shell that cannot start, three more
  // follow, nine in all; "companion gone" is not among them because attach was never reached.
  auto after_made = [&made](Log more) {
    Log log = made;
    log.insert(log.end(), more.begin(), more.end());
    return log;
  };
  // Both non-primary outcomes end with code 0 and no error, even when no holder could be reached.
  // In the later rows the teardown grows with what had been made: a failed display adds only the
  // instance and the platform, a failed set-up also the companion and the shell.
  const Case cases[] = {
      {"a second launch hands over",
       script([](Script& s) { s.outcome = Outcome::HandedOver; }),
       std::nullopt,
       {"platform", "single-instance", "platform gone"}},
      {"a second launch finds no holder",
       script([](Script& s) { s.outcome = Outcome::Unreachable; }),
       std::nullopt,
       {"platform", "single-instance", "platform gone"}},
      {"the lock fails",
       script([](Script& s) { s.fail_lock = "sin bloqueo"; }),
       "sin bloqueo",
       {"platform", "single-instance", "platform gone"}},
      {"notifications cannot start",
       script([](Script& s) { s.fail_notifier = "sin bus"; }),
       "sin bus",
       {"platform", "single-instance", "notifier", "instance gone", "platform gone"}},
      {"the display cannot open",
       script([](Script& s) { s.fail_display = "sin pantalla"; }),
       "sin pantalla",
       {"platform", "single-instance", "notifier", "open-display", "instance gone",
        "platform gone"}},
      {"the shell cannot start", script([](Script& s) { s.fail_start = "sin motor"; }), "sin motor",
       after_made({"shell gone", "instance gone", "platform gone"})},
      {"the set-up step fails", script([](Script& s) { s.fail_setup = "sin ventana"; }),
       "sin ventana",
       after_made(
           {"attach", "setup", "companion gone", "shell gone", "instance gone", "platform gone"})},
      {"hand-offs cannot be taken", script([](Script& s) { s.fail_listen = "sin tubería"; }),
       "sin tubería",
       after_made({"attach", "setup", "listen", "companion gone", "shell gone", "instance gone",
                   "platform gone"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Recording for each case keeps log entries and the listener from carrying over.
    Recording run;
    run.script = c.script;
    Startup builder = recording_startup(run);
    // An empty hand-off callback is enough, as no case here gets as far as the loop that would
    // deliver one.
    builder.add_single_instance({});
    builder.add_notifications({});
    builder.set_setup([&run](Shell&) -> Result<void> {
      run.log.push_back("setup");
      if (run.script.fail_setup) return fail(*run.script.fail_setup);
      return {};
    });
    auto code = builder.run(config_for("id"));
    if (c.failure) {
      // A failed ASSERT leaves the whole test, so the remaining cases are skipped; the trace above
      // names the one that stopped it.
      ASSERT_FALSE(code);
      EXPECT_EQ(code.error(), *c.failure);
    } else {
      ASSERT_TRUE(code) << code.error();
      EXPECT_EQ(code.value(), 0);
    }
    EXPECT_EQ(run.log, c.log);
  }
}

}  // namespace
}  // namespace qv::shell
