/*
 * Calls the program's commands through their handler against a fake shell, and compares both the
 * reply and what the shell was asked to do. Each call names a command, gives its arguments and may
 * name the calling window; the outcome says whether the name was taken and holds the reply, if
 * there is one. Fakes can be told to fail, which shows which steps are skipped after a failure and
 * which failures are absorbed. Other tests check text shortening and link filtering directly, and
 * match the command table against the compiled access rules.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app_settings.h"
#include "commands.h"
#include "resources.h"
#include "shell/access.h"
#include "support/fake_shell.h"
#include "toasts/toasts.h"

namespace qv {
namespace {

using nlohmann::json;
using test::call;
using test::FakeShell;

struct CommandsTest : ::testing::Test {
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  // Shared with the handler, so a test can read what a command remembered after the call.
  std::shared_ptr<CommandState> state = std::make_shared<CommandState>();
  shell::CommandHandler handler = make_command_handler(app, state);
  // Passed to each call and not bound into the handler, which lets a test use a fresh shell for
  // each case.
  FakeShell shell;
};

TEST_F(CommandsTest, AppInfoIgnoresArgumentsAndKeepsMemberOrder) {
  shell.registrar.enabled = true;
  // Null arguments are accepted as well, since this command reads none of them.
  for (const json& args : {json::object(), json{{"unrelated", 1}}, json()}) {
    EXPECT_EQ(call(handler, shell, "qv_app_info", args).text(),
              R"({"version":"1.0.0","autostart":true})");
  }
  // A registration that cannot be read is reported as false and does not fail the command, so the
  // version still arrives.
  shell.registrar.fail_ask = "registro ilegible";
  EXPECT_EQ(call(handler, shell, "qv_app_info").text(), R"({"version":"1.0.0","autostart":false})");
}

TEST_F(CommandsTest, OnlyExactNamesAreTaken) {
  // Names are compared whole and by case: a trailing space, a shortened name or a bare prefix is
  // not taken, and no reply is made for it.
  for (const char* name :
       {"QV_APP_INFO", "qv_app_info ", "qv_app_inf", "", "qv_", "allow-qv-alert"}) {
    auto outcome = call(handler, shell, name);
    EXPECT_FALSE(outcome.taken) << name;
    EXPECT_FALSE(outcome.reply) << name;
  }
  for (auto name : command_names()) {
    // Taken means the name was recognised, not that the command succeeded. Commands whose
    // arguments are missing here still have to reply, with an error.
    auto outcome = call(handler, shell, std::string(name), json{{"count", 0}});
    EXPECT_TRUE(outcome.taken) << name;
    EXPECT_TRUE(outcome.reply) << name;
  }
}

// Every rule file compiled in, as the program resolves them.
std::set<std::string> commands_in_the_access_rules() {
  constexpr std::string_view kPrefix = "access/";
  std::vector<shell::AccessSource> sources;
  for (std::string_view name : resources::names()) {
    if (!name.starts_with(kPrefix)) continue;
    // The lookup uses a name that was just listed, so the result is dereferenced directly.
    auto bytes = resources::find(name);
    sources.push_back({std::string(name), std::string(bytes->begin(), bytes->end())});
  }
  auto table = shell::AccessTable::resolve(sources, {"a.example", "b.example"});
  if (!table) {
    ADD_FAILURE() << table.error();
    return {};
  }
  std::set<std::string> names;
  for (const auto& [command, entries] : table.value().entries()) names.insert(command);
  return names;
}

// The comparison runs both ways, because a command without a rule could never be called and a rule
// without a command would grant nothing. insert also reports a name listed twice, which a set
// alone would hide.
TEST(CommandTable, TakesExactlyTheCommandsTheAccessRulesGrant) {
  const std::set<std::string> ruled = commands_in_the_access_rules();
  ASSERT_FALSE(ruled.empty());
  std::set<std::string> table;
  for (auto name : command_names()) {
    EXPECT_TRUE(table.insert(std::string(name)).second) << "listed twice: " << name;
    EXPECT_TRUE(ruled.contains(std::string(name))) << "no rule grants " << name;
  }
  for (const auto& name : ruled) EXPECT_TRUE(table.contains(name)) << "no command " << name;
}

TEST_F(CommandsTest, SetAutostartDecodesBeforeTouchingTheRegistration) {
  for (const json& bad : {json{{"enabled", "true"}}, json{{"enabled", 1}}, json::object()}) {
    auto outcome = call(handler, shell, "qv_set_autostart", bad);
    ASSERT_TRUE(outcome.reply);
    EXPECT_FALSE(outcome.reply->ok());
    // rfind with position 0 looks only at the start, so this checks the prefix and leaves the
    // decoder's own wording open.
    EXPECT_EQ(
        outcome.reply->error().rfind("invalid args `enabled` for command `qv_set_autostart`: ", 0),
        0u)
        << outcome.reply->error();
  }
  // Bad arguments must not reach the registration, not even as a question.
  EXPECT_TRUE(shell.registrar.calls.empty());

  EXPECT_EQ(call(handler, shell, "qv_set_autostart", {{"enabled", true}}).text(), "true");
  EXPECT_EQ(call(handler, shell, "qv_set_autostart", {{"enabled", false}}).text(), "false");
  // Each change is followed by a question, and the reply is what that question returns, not the
  // value that was requested.
  EXPECT_EQ(shell.registrar.calls, (std::vector<std::string>{"enable", "ask", "disable", "ask"}));

  shell.registrar.fail_change = "acceso denegado";
  // Cleared so that the comparison below sees only the calls of the failing change.
  shell.registrar.calls.clear();
  EXPECT_EQ(call(handler, shell, "qv_set_autostart", {{"enabled", true}}).text(),
            "error: acceso denegado");
  EXPECT_EQ(shell.registrar.calls, std::vector<std::string>{"enable"});  // no ask after a failure

  shell.registrar.fail_change.reset();
  shell.registrar.fail_ask = "ilegible";
  // The change goes through but its result cannot be read, so the reply is false, although true
  // was requested.
  EXPECT_EQ(call(handler, shell, "qv_set_autostart", {{"enabled", true}}).text(), "false");
}

// Suppression needs a window that is both visible and focused. Attention is requested only when
// the window is visible without focus; a hidden or missing window gets the notification alone.
// When the queries fail the notification is shown, so doubt never costs the user a message.
TEST_F(CommandsTest, NotifyIsSuppressedOnlyWhileTheUserLooksAtTheWindow) {
  struct Case {
    const char* what;
    bool exists, visible, focused, fail_query;
    bool shown;
    int attention;
  };
  const Case cases[] = {
      {"visible and focused", true, true, true, false, false, 0},
      {"visible, another program active", true, true, false, false, true, 1},
      {"hidden to the tray", true, false, false, false, true, 0},
      {"no main window", false, false, false, false, true, 0},
      {"queries fail", true, true, true, true, true, 0},
  };
  for (const auto& c : cases) {
    // A new shell for each case keeps notifications and attention requests from adding up across
    // the rows.
    FakeShell s;
    if (c.exists) {
      auto& w = s.add_window("main");
      w.state.visible = c.visible;
      w.state.focused = c.focused;
      if (c.fail_query) {
        w.fail(test::WindowOp::is_visible);
        w.fail(test::WindowOp::is_focused);
      }
    }
    // A suppressed notification still answers null, so the page cannot tell it from one that was
    // shown.
    EXPECT_EQ(call(handler, s, "qv_notify", {{"title", "Ana"}, {"body", "Hola"}}).text(), "null")
        << c.what;
    EXPECT_EQ(s.notifications.shown.size(), c.shown ? 1u : 0u) << c.what;
    if (c.exists) {
      EXPECT_EQ(s.fake("main")->state.attention_requests, c.attention) << c.what;
    }
  }
}

TEST_F(CommandsTest, NotifyFailuresAndShortening) {
  auto bad = call(handler, shell, "qv_notify", {{"title", nullptr}, {"body", "x"}});
  EXPECT_EQ(bad.reply->error().rfind("invalid args `title` for command `qv_notify`: ", 0), 0u);
  bad = call(handler, shell, "qv_notify", {{"title", "x"}});
  EXPECT_EQ(
      bad.reply->error(),
      "invalid args `body` for command `qv_notify`: command qv_notify missing required key body");
  EXPECT_TRUE(shell.notifications.shown.empty());

  auto& main = shell.add_window("main");
  main.state.visible = true;
  shell.notifications.refuse = "sin servidor";
  EXPECT_EQ(call(handler, shell, "qv_notify", {{"title", "t"}, {"body", "b"}}).text(),
            "error: sin servidor");
  EXPECT_EQ(main.state.attention_requests, 0);  // no attention after a refusal

  shell.notifications.refuse.reset();
  // One character over each limit: 81 becomes 79 and an ellipsis, 80 in all, and 241 becomes 239
  // and an ellipsis, 240 in all. The limits include the ellipsis.
  std::string title(81, 'a'), body(241, 'b');
  ASSERT_EQ(call(handler, shell, "qv_notify", {{"title", title}, {"body", body}}).text(), "null");
  EXPECT_EQ(shell.notifications.shown.back().title, std::string(79, 'a') + "\u2026");
  EXPECT_EQ(shell.notifications.shown.back().body, std::string(239, 'b') + "\u2026");
}

TEST(Shorten, CountsCodePoints) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const std::string e = "\u00e9";          // 2 bytes
  const std::string emoji = "\U0001F44D";  // 4 bytes
  const std::string tone = "\U0001F3FD";   // a modifier: a code point of its own
  // Length is counted in code points and not bytes: 80 two-byte letters are 160 bytes and stay
  // whole, while 81 emoji are cut to 79 and an ellipsis. "ab", the emoji and its tone make 4, so a
  // limit of 4 keeps them and a limit of 3 leaves "ab" and the ellipsis.
  const Case cases[] = {
      {std::string(80, 'x'), 80, std::string(80, 'x')},
      {std::string(81, 'x'), 80, std::string(79, 'x') + "\u2026"},
      {std::string(240, 'x'), 240, std::string(240, 'x')},
      {std::string(241, 'x'), 240, std::string(239, 'x') + "\u2026"},
      {"", 80, ""},
      {[&] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += e;
         return s;
       }(),
       80,
       [&] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += e;
         return s;
       }()},
      {[&] {
         std::string s;
         for (int i = 0; i < 81; ++i) s += emoji;
         return s;
       }(),
       80,
       [&] {
         std::string s;
         for (int i = 0; i < 79; ++i) s += emoji;
         return s + "\u2026";
       }()},
      {"ab" + emoji + tone, 3, "ab\u2026"},
      {"ab" + emoji + tone, 4, "ab" + emoji + tone},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten(c.text, c.limit), c.expected) << c.text;
}

TEST(Links, OnlyWebAndMailPrefixesAreAccepted) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://example.com/", true},
      {"http://example.com", true},
      {"mailto:ana@example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"MailTo:x", true},
      {"http://", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"tel:+34600000000", false},
      {"//example.com", false},
      {"/relative", false},
      {" https://example.com", false},
      {"https:/x", false},
      {"", false},
      {"http:/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_accepted_link(c.url), c.accepted) << c.url;
}

TEST(Links, AControlCharacterAnywhereIsRefused) {
  using namespace std::string_literals;
  // The s suffix keeps the whole literal; without it a string would end at the first zero
  // character. Characters U+0080 to U+009F are controls too, written in UTF-8 as C2 followed by 80
  // to 9F.
  const std::string refused[] = {
      "https://exa\0mple.org/"s,    "https://example.org/\0"s,    "\0https://example.org/"s,
      "https://exa\x01mple.org/",   "https://example.org/\n",     "https://example.org/\r\nX: y",
      "https://example.org/\t",     "https://example.org/\x1f",   "https://example.org/\x7f",
      "https://example.org/\u0080", "https://example.org/\u0085", "https://example.org/\u009f",
      "mailto:ana@example.com\x0b",
  };
  // PrintToString escapes the controls, which would otherwise garble the failure message.
  for (const auto& url : refused)
    EXPECT_FALSE(is_accepted_link(url)) << testing::PrintToString(url);
  // Neighbours of the controls are plain text.
  const std::string accepted[] = {
      "https://example.org/ a",     "https://example.org/~",   "https://example.org/\u00a0",
      "https://example.org/\u00c2", "https://example.org/\\n", "https://example.org/%00",
  };
  // U+00C2 is encoded as C3 82. Its second byte lies between 80 and 9F, so a check on single bytes
  // would refuse it wrongly. A backslash followed by n and the text %00 are ordinary characters
  // and are not decoded.
  for (const auto& url : accepted) EXPECT_TRUE(is_accepted_link(url)) << url;
}

TEST_F(CommandsTest, OpenExternalHandsTheUrlOverUnchanged) {
  EXPECT_EQ(call(handler, shell, "qv_open_external", {{"url", "ftp://x"}}).text(),
            "error: Enlace no permitido");
  EXPECT_EQ(call(handler, shell, "qv_open_external", {{"url", "HTTPS://Example.COM/A"}}).text(),
            "null");
  // The length is given because the literal holds a zero character: 11 characters before it, the
  // zero itself and 9 after it make 21.
  EXPECT_EQ(
      call(handler, shell, "qv_open_external", {{"url", std::string("https://exa\0mple.org/", 21)}})
          .text(),
      "error: Enlace no permitido");
  // Refused links never reach the opener, and the accepted one arrives with its capitals intact,
  // although the prefix is matched without regard to case.
  EXPECT_EQ(shell.links.opened, std::vector<std::string>{"HTTPS://Example.COM/A"});
  shell.links.refuse = "no hay navegador";
  EXPECT_EQ(call(handler, shell, "qv_open_external", {{"url", "https://x"}}).text(),
            "error: no hay navegador");
}

TEST_F(CommandsTest, ToastClickOpensTheChatOnlyOnTheWebApplicationsPages) {
  struct Case {
    const char* page;
    bool delivered;
  };
  const Case cases[] = {
      {"https://a.example/", true},
      {"https://b.example/chats/ana?x=1#y", true},
      {"https://a.example:8443/", false},
      {"http://a.example/", false},
      {"https://www.a.example/", false},
      {"https://a.example.other.org/", false},
      {"https://example.org/", false},
      {"qorva://localhost/index.html", false},
      {"", false},
  };
  shell.monitor_list.push_back({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 1.0, true});
  auto& main = shell.add_window("main");
  main.state.url = "https://a.example/";
  const json alert = {{"alert", {{"kind", "message"}, {"id", "ana"}, {"name", "Ana"}}}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Card labels count up from 0 with each alert and are not reused after a card is destroyed, so
    // the case index gives the label.
    std::string card = "toast-" + std::to_string(i);
    ASSERT_EQ(call(handler, shell, "qv_alert", alert).text(), "null") << c.page;
    ASSERT_NE(shell.fake(card), nullptr) << c.page;
    // Changed after the alert was raised, so what counts is the page at the moment of the click.
    main.state.url = c.page;
    // Clears what came before the click, so the lists below hold only its effects.
    main.scripts.clear();
    main.calls.clear();
    // The card's label is passed as the calling window, which is how the command knows which card
    // was clicked.
    EXPECT_EQ(call(handler, shell, "qv_toast_click", json::object(), card).text(), "null");
    EXPECT_EQ(shell.fake(card)->calls, std::vector<std::string>{"destroy"}) << c.page;
    // The script takes the chat id as a JSON string, quotes included. It runs only when scheme,
    // host and port match one of the configured sites; a longer host that merely starts with
    // a.example does not count.
    EXPECT_EQ(main.scripts, c.delivered
                                ? std::vector<std::string>{toasts::open_chat_script(R"("ana")")}
                                : std::vector<std::string>{})
        << c.page;
    // The window comes back either way.
    std::vector<std::string> steps = {"unminimize", "show", "focus"};
    if (c.delivered) steps.push_back("evaluate_script");
    EXPECT_EQ(main.calls, steps) << c.page;
  }
}

TEST_F(CommandsTest, UnreadRefusedCountLeavesTheRememberedOne) {
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit count can hold, so it is
  // refused and not wrapped to 0.
  for (const json& bad : {json{{"count", -1}}, json{{"count", 2.5}}, json{{"count", 4294967296}}}) {
    EXPECT_FALSE(call(handler, shell, "qv_unread", bad).reply->ok()) << bad.dump();
  }
  EXPECT_EQ(state->last_unread.load(), 0u);
  // The largest 32-bit count is accepted and remembered, and the command succeeds although this
  // test adds no main window.
  EXPECT_EQ(call(handler, shell, "qv_unread", {{"count", 4294967295u}}).text(), "null");
  EXPECT_EQ(state->last_unread.load(), 4294967295u);
}

}  // namespace
}  // namespace qv
