/*
 * Drives the bridge from a page's posted text to the reply text, with a fake shell and a handler
 * that records each call it is given. A frame passes the size limit, parsing and the access rules
 * before the handler sees it, and a refusal at an earlier stage keeps it from the handler. Replies
 * are compared as exact text, so the order of their members matters too. A command may answer at
 * once, later from a worker, or not at all, and the tests hold the bridge to one reply on the UI
 * thread in each case.
 */
#include "shell/command_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config.h"
#include "shell/call_text.h"
#include "support/fake_shell.h"

namespace qv::shell {
namespace {

using Json = nlohmann::ordered_json;

// qv_echo and friends for the main window on the web application's host, and one
// command for the cards only.
const std::vector<AccessSource> kRules = {
    {"permissions.json", R"({"permissions": [
       {"identifier": "allow-test", "commands":
          ["qv_echo", "qv_declined", "qv_silent", "qv_twice", "qv_keep"]},
       {"identifier": "allow-card", "commands": ["qv_card"]}]})"},
    {"main.json", R"({"grant": {"identifier": "main", "windows": ["main"],
       "contexts": [{"remote": "https://{primary}/*"}, {"remote": "https://{secondary}/*"}],
       "permissions": ["allow-test"]}})"},
    {"cards.json", R"({"grant": {"identifier": "cards", "windows": ["toast-*"],
       "contexts": [{"local": true}], "permissions": ["allow-card"]}})"},
};

const std::string kPage = "https://app.example/chat";

AccessTable rules() {
  // The two hosts fill {primary} and {secondary}, so the main window's grant covers pages of
  // either one over https.
  auto table = AccessTable::resolve(kRules, {"app.example", "backup.example"});
  if (!table) {
    // The ASSERT macros need a function that returns void, so the failure is recorded here and an
    // empty table lets the fixture still be built.
    ADD_FAILURE() << table.error();
    return AccessTable{};
  }
  return table.value();
}

// A window as the backend describes it to the bridge.
Caller caller_of(Window& window) {
  // The address is read when this runs, so a test must set the window's url before it calls
  // receive.
  return Caller{window.label(), window.url(), parse_page_address(window.url())};
}

// The first line is the address stamped on the call, and the JSON text follows the line break. The
// bridge compares that stamp with the window's own address.
std::string frame(const std::string& href, const std::string& call) {
  return href + "\n" + call;
}

// Members are built from top to bottom and destroyed in reverse. The bridge is built from shell
// and access, and its handler writes to handled and kept, so all of these stand above it.
struct CommandBridgeTest : ::testing::Test {
  struct Handled {
    std::string name;
    std::string args;
    std::string label;
  };
  struct Sent {
    std::string text;
    bool on_ui_thread;
  };

  test::FakeShell shell;
  test::FakeWindow& main = shell.add_window("main");
  AccessTable access = rules();
  std::vector<Sent> sent;  // before the replies that may still send
  std::vector<Handled> handled;
  // If a test ends while this still holds an unanswered reply, destroying it can send one more, so
  // sent and shell have to outlive it.
  Reply kept;  // qv_keep's reply, for the test to answer or let go
  CommandBridge bridge{shell, access, [this](Shell&, Call& call) {
                         // Recorded before the name is looked at, so a command the handler then
                         // declines still counts as handled.
                         handled.push_back({call.name, call.args.dump(), call.window_label});
                         if (call.name == "qv_echo") {
                           call.reply(Json(call.args));
                         } else if (call.name == "qv_twice") {
                           call.reply(Json("first"));
                           call.reply(Json("second"));
                         } else if (call.name == "qv_keep") {
                           // Moving the reply out keeps the call open after the handler returns,
                           // and the bridge sends nothing until kept is called or let go.
                           kept = std::move(call.reply);
                         } else if (call.name != "qv_silent") {
                           // Returning false makes the bridge answer "not found". qv_silent falls
                           // through to true instead, which claims the command without a reply.
                           return false;
                         }
                         return true;
                       }};

  CommandBridgeTest() { main.state.url = kPage; }

  void receive(const std::string& text, Window& from) {
    // A kept reply can run this after receive has returned, so it touches only fixture members and
    // no locals. The thread is noted at the moment of sending.
    bridge.receive(text, caller_of(from), [this](const std::string& reply) {
      sent.push_back({reply, shell.on_ui_thread()});
    });
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& s : sent) out.push_back(s.text);
    return out;
  }
};

// An integer id comes back in the reply, and any other id becomes null. Text that cannot be parsed
// is also answered with null, even where it starts with an id. Arguments that are not an object
// reach the handler as an empty one, so its echo is {}.
TEST_F(CommandBridgeTest, EveryCallGetsOneReplyThatSaysWhatBecameOfIt) {
  const std::string refused = R"({"ok":false,"error":"Command qv_card not allowed by ACL","id":7})";
  const std::string echoed = R"({"ok":true,"value":{"text":"ñandú"},"id":7})";
  const std::string empty = R"({"ok":true,"value":{},"id":7})";
  const std::string invalid = R"({"ok":false,"error":"llamada no válida","id":)";
  const std::string deep_args = std::string(100, '[') + std::string(100, ']');
  struct Case {
    const char* what;
    std::string window_url;  // where the window is when the call is checked
    // The stamp and the window's address must share scheme, host and port, while path and query
    // may differ. A stamp of backup.example is refused although the rules grant that host, because
    // the window is at app.example.
    std::string frame;
    std::string reply;
    bool handled;
  };
  const std::string call = R"({"id":7,"cmd":"qv_echo","args":{"text":"ñandú"}})";
  // The JSON around the long string takes 40 bytes: 37 up to its first character and 3 to close. A
  // string of kMaxCallTextBytes - 40 therefore meets the limit exactly and passes, and one of
  // kMaxCallTextBytes is reported as 40 over. The address line and its line break are not counted.
  const Case cases[] = {
      {"admitted", kPage, frame(kPage, call), echoed, true},
      {"another page of the same origin stamped", kPage,
       frame("https://app.example/before?x=1", call), echoed, true},
      {"not granted to this window", kPage, frame(kPage, R"({"id":7,"cmd":"qv_card"})"), refused,
       false},
      {"in no rule", kPage, frame(kPage, R"({"id":7,"cmd":"qv_nothing"})"),
       R"({"ok":false,"error":"Command qv_nothing not allowed by ACL","id":7})", false},
      {"admitted, but no handler takes it", kPage, frame(kPage, R"({"id":7,"cmd":"qv_declined"})"),
       R"({"ok":false,"error":"Command qv_declined not found","id":7})", true},
      {"page of another site", "https://evil.example/", frame("https://evil.example/", call),
       R"({"ok":false,"error":"Command qv_echo not allowed by ACL","id":7})", false},
      // The window went on to the web application after another site posted.
      {"stamped by another site", kPage, frame("https://evil.example/", call),
       R"({"ok":false,"error":"Command qv_echo not allowed by ACL","id":7})", false},
      {"stamped by the other server", kPage, frame("https://backup.example/", call),
       R"({"ok":false,"error":"Command qv_echo not allowed by ACL","id":7})", false},
      {"stamped with another scheme", kPage, frame("http://app.example/chat", call),
       R"({"ok":false,"error":"Command qv_echo not allowed by ACL","id":7})", false},
      {"stamped with another port", kPage, frame("https://app.example:8443/chat", call),
       R"({"ok":false,"error":"Command qv_echo not allowed by ACL","id":7})", false},
      {"stamp that is no address", kPage, frame("", call),
       R"({"ok":false,"error":"Command qv_echo not allowed by ACL","id":7})", false},
      {"window left for another site", "https://evil.example/", frame(kPage, call),
       R"({"ok":false,"error":"Command qv_echo not allowed by ACL","id":7})", false},
      {"string id", kPage, frame(kPage, R"({"id":"7","cmd":"qv_declined"})"),
       R"({"ok":false,"error":"Command qv_declined not found","id":null})", true},
      {"fractional id", kPage, frame(kPage, R"({"id":7.5,"cmd":"qv_declined"})"),
       R"({"ok":false,"error":"Command qv_declined not found","id":null})", true},
      {"no id", kPage, frame(kPage, R"({"cmd":"qv_declined"})"),
       R"({"ok":false,"error":"Command qv_declined not found","id":null})", true},
      {"negative id", kPage, frame(kPage, R"({"id":-3,"cmd":"qv_declined"})"),
       R"({"ok":false,"error":"Command qv_declined not found","id":-3})", true},
      {"arguments in a list", kPage, frame(kPage, R"({"id":7,"cmd":"qv_echo","args":[1,2]})"),
       empty, true},
      {"arguments in a string", kPage, frame(kPage, R"({"id":7,"cmd":"qv_echo","args":"x"})"),
       empty, true},
      {"no arguments", kPage, frame(kPage, R"({"id":7,"cmd":"qv_echo"})"), empty, true},
      {"no line break", kPage, call, invalid + "null}", false},
      {"not JSON", kPage, frame(kPage, R"({"id":7,"cmd":)"), invalid + "null}", false},
      {"not an object", kPage, frame(kPage, "[7]"), invalid + "null}", false},
      {"name not a string", kPage, frame(kPage, R"({"id":7,"cmd":["qv_echo"]})"), invalid + "7}",
       false},
      {"nested too deep outside the arguments", kPage,
       frame(kPage, R"({"id":7,"cmd":"qv_echo","args":)" + deep_args + "}"), invalid + "7}", false},
      {"argument nested too deep", kPage,
       frame(kPage, R"({"id":7,"cmd":"qv_echo","args":{"a":)" + deep_args + "}}"),
       R"({"ok":false,"error":"invalid args `a` for command `qv_echo`: recursion limit exceeded","id":7})",
       false},
      {"longer than any call, refused unread", kPage,
       frame(kPage, R"({"id":7,"cmd":"qv_echo","args":{"a":")" +
                        std::string(kMaxCallTextBytes, 'x') + "\"}}"),
       R"({"ok":false,"error":"llamada demasiado grande: )" +
           std::to_string(kMaxCallTextBytes + 40) + R"x( bytes (el máximo es 4194304)","id":7})x",
       false},
      {"as long as a call may be", kPage,
       frame(kPage, R"({"id":7,"cmd":"qv_echo","args":{"a":")" +
                        std::string(kMaxCallTextBytes - 40, 'x') + "\"}}"),
       R"({"ok":true,"value":{"a":")" + std::string(kMaxCallTextBytes - 40, 'x') + R"("},"id":7})",
       true},
      // The rules come first: a refused caller learns nothing of the arguments.
      {"argument nested too deep, refused", kPage,
       frame(kPage, R"({"id":7,"cmd":"qv_card","args":{"a":)" + deep_args + "}}"), refused, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sent.clear();
    handled.clear();
    // Set before receive, which describes the window to the bridge from its current address.
    main.state.url = c.window_url;
    receive(c.frame, main);
    // Comparing the whole list checks the text and also that exactly one reply was sent.
    EXPECT_EQ(texts(), std::vector<std::string>{c.reply});
    EXPECT_EQ(handled.size(), c.handled ? 1u : 0u);
  }
}

TEST_F(CommandBridgeTest, TheHandlerGetsTheCallersWindowAndTheArgumentObject) {
  auto& card = shell.add_window("toast-3");
  card.state.url = "qorva://localhost/toast.html";
  // The qorva address satisfies the local context of the cards' grant, and the label toast-3
  // matches toast-*, so the rules let this call through to the handler.
  receive(frame(card.state.url, R"({"id":1,"cmd":"qv_card","args":{"n":[1]}})"), card);
  receive(frame(kPage, R"({"id":2,"cmd":"qv_echo","args":{"n":[2]}})"), main);
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[0].label, "toast-3");
  EXPECT_EQ(handled[0].name, "qv_card");
  EXPECT_EQ(handled[0].args, R"({"n":[1]})");
  EXPECT_EQ(handled[1].label, "main");
  // The card's command is not taken by this handler: it is known to the rules only.
  EXPECT_EQ(texts(),
            (std::vector<std::string>{R"({"ok":false,"error":"Command qv_card not found","id":1})",
                                      R"({"ok":true,"value":{"n":[2]},"id":2})"}));
}

TEST_F(CommandBridgeTest, AHandlerThatNeverRepliesLeavesTheBridgesOwnReply) {
  // The handler takes the command and drops its reply unused; letting go of the last holder is
  // what produces this answer. It puts id first, unlike the other replies.
  receive(frame(kPage, R"({"id":12,"cmd":"qv_silent"})"), main);
  EXPECT_EQ(texts(), std::vector<std::string>{
                         R"({"id":12,"ok":false,"error":"la orden terminó sin respuesta"})"});
}

TEST_F(CommandBridgeTest, OnlyTheFirstReplyReachesThePage) {
  // The second reply is discarded without an error, so a command that answers twice cannot settle
  // the page's call again.
  receive(frame(kPage, R"({"id":12,"cmd":"qv_twice"})"), main);
  EXPECT_EQ(texts(), std::vector<std::string>{R"({"ok":true,"value":"first","id":12})"});
}

TEST_F(CommandBridgeTest, RepliesFromAWorkerReachThePageOnTheUiThread) {
  receive(frame(kPage, R"({"id":5,"cmd":"qv_keep"})"), main);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(sent.empty());  // nothing until the command answers
  // No thread is started: the flag makes the fake shell report a worker, and the reply has to be
  // handed over to the UI thread to be recorded as sent there.
  shell.from_worker = true;
  kept(Json::array({1, "dos"}));
  kept(fail("tarde"));
  // Letting go after an answer must not add the "sin respuesta" reply, so the count below stays at
  // one.
  kept = nullptr;  // the last holder lets go on the worker
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, R"({"ok":true,"value":[1,"dos"],"id":5})");
  EXPECT_TRUE(sent[0].on_ui_thread);
}

TEST_F(CommandBridgeTest, AReplyLetGoUnansweredOnAWorkerIsAnsweredOnTheUiThread) {
  receive(frame(kPage, R"({"id":5,"cmd":"qv_keep"})"), main);
  ASSERT_TRUE(kept);
  shell.from_worker = true;
  // Dropping the only holder is the last chance to answer, and it happens on the worker, so this
  // reply also has to cross to the UI thread.
  kept = nullptr;
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, R"({"id":5,"ok":false,"error":"la orden terminó sin respuesta"})");
  EXPECT_TRUE(sent[0].on_ui_thread);
}

TEST_F(CommandBridgeTest, TheEchoFrameIsABareRoundTripInTestBuildsOnly) {
  // Without the test hooks the whole first line, "echo:" included, is taken as the stamped
  // address.
  const std::string echo = "echo:" + frame(kPage, R"({"id":3,"cmd":"qv_echo"})");
  receive(echo, main);
#if QORVA_TEST_HOOKS
  EXPECT_EQ(texts(), std::vector<std::string>{echo});
#else
  // An address that is not the window's: the call is refused like any other.
  EXPECT_EQ(texts(), std::vector<std::string>{
                         R"({"ok":false,"error":"Command qv_echo not allowed by ACL","id":3})"});
#endif
  // Holds in both builds: the echo is returned before any command runs, and the refusal stops at
  // the rules.
  EXPECT_TRUE(handled.empty());
}

}  // namespace
}  // namespace qv::shell
