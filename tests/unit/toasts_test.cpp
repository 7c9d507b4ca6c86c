/*
 * Exercises the registry that stacks toast cards, against a fake host that logs each window
 * operation. A request either merges into an existing card or, after room has been made, creates a
 * new one in the next free slot; closing or clicking a card moves the remaining ones down. Most
 * checks compare the whole log, so the order of operations is part of what is tested. The host's
 * before hook runs ahead of an operation and lets tests change the screen, look at the lock or
 * throw in the middle of a request.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "support/fake_toast_host.h"
#include "toasts/placement.h"
#include "toasts/toasts.h"

namespace qv::toasts {
namespace {

using test::FakeToastHost;
using Place = FakeToastHost::Place;
using Log = std::vector<std::string>;

const WorkArea kScreen{0, 0, 1920, 1040, 1.0};  // 1920 x 1080 with a 40-pixel panel

// Slot j at 1920 x 1040, scale 1.
Place slot(int j) {
  // A card's left edge is 348 pixels from the right, 1920 - 348 = 1572, and each slot is 120
  // pixels high. The eighth card, j = 7, is at 920 - 840 = 80.
  return Place{1572, 920 - 120 * j};
}

ToastPayload payload(const std::string& kind, const std::string& name, const std::string& text = "",
                     std::optional<std::string> avatar = std::nullopt) {
  // The count always starts at 1; the registry raises it when messages merge.
  return ToastPayload{kind, name, text, "#123456", std::move(avatar), 1};
}

// Each test gets a fresh host and registry, so labels start at toast-0 every time.
struct ToastsTest : ::testing::Test {
  FakeToastHost host{kScreen};
  Toasts toasts;

  // Clicks show the main window and run a script in it, so it has to exist unless a test removes
  // it.
  void SetUp() override { host.add_window("main"); }

  Result<void> show(const std::string& kind, const std::string& key, const std::string& text = "",
                    std::optional<std::string> avatar = std::nullopt) {
    // The name is derived from the key, so key 3 gives N3, which lets the script checks tell cards
    // apart. Keys are JSON text: the number 3 and the quoted "3" are different keys.
    return toasts.show_toast(host, kind, key, payload(kind, "N" + key, text, std::move(avatar)));
  }
  // Fills the stack with cards of these kinds ('o' online, 'm' message), keys 0, 1, ...
  void fill(const std::string& kinds) {
    // A failed assertion here leaves only this helper; the calling test carries on with fewer
    // cards.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      ASSERT_TRUE(show(kinds[i] == 'o' ? "online" : "message", std::to_string(i)));
    }
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& e : toasts.entries()) out.push_back(e.label);
    return out;
  }
  // Every entry sits in its slot.
  void expect_stacked() {
    const auto entries = toasts.entries();
    // An entry's index is its slot. The comparison holds only for the default screen, because
    // slot() is computed for that size and scale.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(host.place(entries[i].label), slot(static_cast<int>(i))) << entries[i].label;
    }
  }
};

// The first card takes the bottom slot and later ones go above it. The card's data is assigned to
// a global in the script it is created with, and a missing avatar is written as null.
TEST_F(ToastsTest, NewCardsTakeTheSlotsFromTheBottomWithTheirDataScript) {
  ASSERT_TRUE(show("online", "3"));
  ASSERT_TRUE(show("message", R"("3")"));
  EXPECT_EQ(host.log(), (Log{"create toast-0 1572,920", "create toast-1 1572,800"}));
  EXPECT_EQ(host.data_script("toast-0"),
            R"(window.__QV_TOAST__ = {"kind":"online","name":"N3","text":"","color":"#123456",)"
            R"("avatar":null,"count":1};)");
  const auto entries = toasts.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].label, "toast-1");
  EXPECT_EQ(entries[1].kind, "message");
  EXPECT_EQ(entries[1].key, R"("3")");
  // This is the next number to be handed out, not the number of cards; here they agree because
  // nothing has failed or closed.
  EXPECT_EQ(toasts.next_seq(), 2u);
}

// Creation takes device-independent units while moves and real positions are physical pixels. The
// second slot is at 1032 - 300 = 732 pixels, which is 585.6 at scale 1.25. Mixing up the two units
// would go unnoticed at scale 1.
TEST_F(ToastsTest, CreationAtAFractionalScaleIsInDeviceIndependentPixels) {
  host.set_work_area(WorkArea{0, 0, 1920, 1032, 1.25});
  ASSERT_TRUE(show("online", "1"));
  ASSERT_TRUE(show("online", "2"));
  EXPECT_EQ(host.log(), (Log{"create toast-0 1188,705.6", "create toast-1 1188,585.6"}));
  EXPECT_EQ(host.place("toast-0"), (Place{1485, 882}));
}

// Only messages merge, and only when both kind and key match. The newest text wins and the count
// goes up; a second online request for the same key is accepted but changes nothing, not even the
// avatar it brings.
TEST_F(ToastsTest, MergeRules) {
  struct Request {
    const char* kind;
    const char* key;
    const char* text;
    std::optional<std::string> avatar;
  };
  struct Card {
    const char* kind;
    const char* key;
    const char* text;
    std::uint32_t count;
    std::optional<std::string> avatar;
  };
  struct Case {
    const char* what;
    std::vector<Request> requests;
    std::vector<Card> cards;
    // How many times a card is redrawn: once for each merged message, and not at all for a
    // repeated online request.
    std::size_t redraws;
  };
  const std::string a = "data:image/png;base64,A", b = "data:image/png;base64,B";
  const Case cases[] = {
      {"two messages of one contact",
       {{"message", "7", "uno", {}}, {"message", "7", "dos", {}}},
       {{"message", "7", "dos", 2, {}}},
       1},
      {"three messages",
       {{"message", "7", "uno", {}}, {"message", "7", "dos", {}}, {"message", "7", "tres", {}}},
       {{"message", "7", "tres", 3, {}}},
       2},
      {"two online requests: the second changes nothing",
       {{"online", "7", "uno", {}}, {"online", "7", "dos", a}},
       {{"online", "7", "uno", 1, {}}},
       0},
      {"online and message of one contact",
       {{"online", "7", "", {}}, {"message", "7", "hola", {}}},
       {{"online", "7", "", 1, {}}, {"message", "7", "hola", 1, {}}},
       0},
      {"the number 7 and the string 7",
       {{"message", "7", "", {}}, {"message", R"("7")", "", {}}},
       {{"message", "7", "", 1, {}}, {"message", R"("7")", "", 1, {}}},
       0},
      {"a merged message without an avatar keeps the old one",
       {{"message", "1", "", a}, {"message", "1", "", {}}},
       {{"message", "1", "", 2, a}},
       1},
      {"a merged message with an avatar replaces it",
       {{"message", "1", "", a}, {"message", "1", "", {}}, {"message", "1", "", b}},
       {{"message", "1", "", 3, b}},
       2},
      {"a message between two others merges into its own card",
       {{"message", "1", "a", {}}, {"message", "2", "b", {}}, {"message", "1", "c", {}}},
       {{"message", "1", "c", 2, {}}, {"message", "2", "b", 1, {}}},
       1},
  };
  for (const auto& c : cases) {
    // A new registry for each case restarts the numbering, which is why the label can be compared
    // with the index below.
    FakeToastHost h{kScreen};
    Toasts t;
    for (const auto& r : c.requests) {
      ASSERT_TRUE(t.show_toast(h, r.kind, r.key, payload(r.kind, "N", r.text, r.avatar))) << c.what;
    }
    const auto entries = t.entries();
    ASSERT_EQ(entries.size(), c.cards.size()) << c.what;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].label, "toast-" + std::to_string(i)) << c.what;
      EXPECT_EQ(entries[i].kind, c.cards[i].kind) << c.what;
      EXPECT_EQ(entries[i].key, c.cards[i].key) << c.what;
      EXPECT_EQ(entries[i].payload.text, c.cards[i].text) << c.what;
      EXPECT_EQ(entries[i].payload.count, c.cards[i].count) << c.what;
      EXPECT_EQ(entries[i].payload.avatar, c.cards[i].avatar) << c.what;
    }
    std::size_t redraws = 0;
    // The comparison with position 0 tests for a prefix, and its result adds 0 or 1. Scripts run
    // in the main window do not match.
    for (const auto& line : h.log()) redraws += line.rfind("evaluate toast-", 0) == 0;
    EXPECT_EQ(redraws, c.redraws) << c.what;
    // A merge must not even attempt to create a window.
    EXPECT_EQ(h.create_attempts(), c.cards.size()) << c.what;
  }
}

TEST_F(ToastsTest, MergeRedrawsTheCardAndKeepsNameColourAndPlace) {
  ASSERT_TRUE(show("message", "5", "hola"));
  ASSERT_TRUE(show("online", "6"));
  host.clear_log();
  // The second request brings another name and colour, and both are ignored: the redraw carries
  // the first name and colour with the new text and a count of 2.
  ASSERT_TRUE(toasts.show_toast(host, "message", "5",
                                ToastPayload{"message", "Otro", "¿qué tal?", "red", {}, 1}));
  EXPECT_EQ(host.log(),
            (Log{R"(evaluate toast-0 window.qvUpdate && window.qvUpdate({"kind":"message",)"
                 R"("name":"N5","text":"¿qué tal?","color":"#123456","avatar":null,"count":2}))"}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"toast-0", "toast-1"}));
  expect_stacked();
}

TEST_F(ToastsTest, MergeIntoACardWhoseWindowIsGoneStillCounts) {
  ASSERT_TRUE(show("message", "5", "uno"));
  // The window disappears without the registry being told, so its entry remains. The merge updates
  // the entry and skips the redraw.
  host.vanish("toast-0");
  host.clear_log();
  ASSERT_TRUE(show("message", "5", "dos"));
  EXPECT_EQ(host.log(), Log{});
  EXPECT_EQ(toasts.entries().at(0).payload.count, 2u);
}

// Eight cards fill this screen, so the ninth pushes one out: the oldest online card if there is
// one, otherwise the oldest card. In mmomommm, positions 2 and 4 are online, and toast-2 goes.
TEST_F(ToastsTest, MakeRoomTakesTheOldestOnlineCardElseTheOldest) {
  const std::pair<const char*, const char*> cases[] = {
      {"mmmmmmmm", "toast-0"}, {"mmmommmm", "toast-3"}, {"mmomommm", "toast-2"},
      {"oooooooo", "toast-0"}, {"mmmmmmmo", "toast-7"},
  };
  for (const auto& [kinds, removed] : cases) {
    FakeToastHost h{kScreen};
    Toasts t;
    for (std::size_t i = 0; i < 8; ++i) {
      const char* kind = kinds[i] == 'o' ? "online" : "message";
      ASSERT_TRUE(t.show_toast(h, kind, std::to_string(i), payload(kind, "N")));
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
      if ("toast-" + std::to_string(i) != removed) expected.push_back("toast-" + std::to_string(i));
    }
    expected.push_back("toast-8");
    ASSERT_TRUE(t.show_toast(h, "message", "new", payload("message", "N")));

    std::vector<std::string> got;
    for (const auto& e : t.entries()) got.push_back(e.label);
    EXPECT_EQ(got, expected) << kinds;
    EXPECT_EQ(h.place(removed), std::nullopt) << kinds;
    // Creation must come last, once the others have moved down, so the new card goes straight to
    // the top slot at 1040 - 8 * 120 = 80.
    EXPECT_EQ(h.log().back(), "create toast-8 1572,80") << kinds;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(h.place(got[i]), slot(static_cast<int>(i))) << kinds << " " << got[i];
    }
  }
}

TEST_F(ToastsTest, MakeRoomRecomputesTheLimitOnEachPass) {
  fill("mmmmmmmm");
  // The screen changes while room is being made: from then on there is room for 3.
  host.before = [this](const std::string& op) {
    // The area changes just before the first card is destroyed. A height of 360 has room for 360 /
    // 120 = 3, so cards keep going until two are left and the new one makes three. A limit
    // computed once at the start would have removed a single card.
    if (op == "destroy") host.set_work_area(WorkArea{0, 0, 1920, 360, 1.0});
  };
  ASSERT_TRUE(show("message", "new"));
  EXPECT_EQ(labels(), (std::vector<std::string>{"toast-6", "toast-7", "toast-8"}));
  EXPECT_EQ(host.place("toast-6"), (Place{1572, 240}));
  EXPECT_EQ(host.place("toast-7"), (Place{1572, 120}));
  EXPECT_EQ(host.place("toast-8"), (Place{1572, 0}));
  EXPECT_EQ(host.live(), (std::vector<std::string>{"main", "toast-6", "toast-7", "toast-8"}));
}

// Positions for a whole request come from one reading of the work area, however many cards move,
// so that they all fit the same screen. Only making room needs a second reading.
TEST_F(ToastsTest, EachRequestLooksTheWorkAreaUpOnce) {
  enum class Action { ShowNew, Merge, Close, Click };
  struct Case {
    const char* what;
    const char* kinds;  // cards before
    Action action;
    const char* label;  // closed or clicked
    std::uint64_t lookups;
  };
  const Case cases[] = {
      {"a new card", "mmm", Action::ShowNew, "", 1},
      {"a merge places nothing", "mmm", Action::Merge, "", 0},
      // Making room looks again once the card it takes away is gone.
      {"a new card that makes room", "mmmmmmmm", Action::ShowNew, "", 2},
      {"closing the lowest of five", "mmmmm", Action::Close, "toast-0", 1},
      {"closing the only card", "m", Action::Close, "toast-0", 1},
      {"closing an unknown label", "mm", Action::Close, "toast-7", 0},
      {"a click", "mmmmm", Action::Click, "toast-1", 1},
  };
  for (const auto& c : cases) {
    FakeToastHost h{kScreen};
    h.add_window("main");
    Toasts t;
    // Only the length of the string matters here: every card is created as a message with a key of
    // its own.
    for (std::size_t i = 0; c.kinds[i]; ++i) {
      ASSERT_TRUE(t.show_toast(h, "message", std::to_string(i), payload("message", "N")));
    }
    // Taken after the cards are in place, because creating each of them also looked the area up.
    const std::uint64_t before = h.work_area_lookups();
    switch (c.action) {
      case Action::ShowNew:
        ASSERT_TRUE(t.show_toast(h, "message", "new", payload("message", "N"))) << c.what;
        break;
      case Action::Merge:
        ASSERT_TRUE(t.show_toast(h, "message", "0", payload("message", "N"))) << c.what;
        break;
      case Action::Close:
        (void)t.close_toast(h, c.label);
        break;
      case Action::Click:
        t.click(h, c.label);
        break;
    }
    EXPECT_EQ(h.work_area_lookups() - before, c.lookups) << c.what;
  }
}

TEST_F(ToastsTest, AWorkAreaLowerThanOneSlotHoldsOneCard) {
  // 100 / 120 would leave room for none, but the limit is at least one card. It is placed at 100 -
  // 120 = -20, partly above the area, and the old card is destroyed before the new one is created.
  host.set_work_area(WorkArea{0, 0, 1920, 100, 1.0});
  ASSERT_TRUE(show("message", "1"));
  ASSERT_TRUE(show("message", "2"));
  EXPECT_EQ(labels(), (std::vector<std::string>{"toast-1"}));
  EXPECT_EQ(host.log(),
            (Log{"create toast-0 1572,-20", "destroy toast-0", "create toast-1 1572,-20"}));
}

// With no work area the limit is five and every card is created at the same fixed point. There is
// nothing to compute slots from, so making room destroys a card without moving the others.
TEST_F(ToastsTest, WithoutAMonitorFiveCardsAtOneHundredAndNoMoves) {
  host.set_work_area(std::nullopt);
  fill("mmmmmm");
  Log expected;
  for (int i = 0; i < 5; ++i) expected.push_back("create toast-" + std::to_string(i) + " 100,100");
  expected.push_back("destroy toast-0");
  expected.push_back("create toast-5 100,100");
  EXPECT_EQ(host.log(), expected);
  EXPECT_EQ(toasts.entries().size(), 5u);
}

TEST_F(ToastsTest, ClosingSlotOneOfThreeMovesOnlyTheCardAboveDown) {
  fill("mom");
  host.clear_log();
  auto removed = toasts.close_toast(host, "toast-1");
  // The removed entry is handed back to the caller, with the kind and key the card had.
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->label, "toast-1");
  EXPECT_EQ(removed->kind, "online");
  EXPECT_EQ(removed->key, "1");
  // Every remaining card is sent to its slot, even toast-0, which is already there; only toast-2
  // changes place. The destroy comes before the moves.
  EXPECT_EQ(host.log(), (Log{"destroy toast-1", "move toast-0 1572,920", "move toast-2 1572,800"}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"toast-0", "toast-2"}));
  expect_stacked();
}

TEST_F(ToastsTest, CloseOfAnUnknownLabelDoesNothing) {
  fill("mm");
  host.clear_log();
  // Labels are compared as whole text: toast-01 is not read as number 1, and main is a window but
  // not a card.
  for (const char* label : {"toast-2", "toast-", "main", "toast-01", ""}) {
    EXPECT_FALSE(toasts.close_toast(host, label)) << label;
  }
  EXPECT_EQ(host.log(), Log{});
  EXPECT_EQ(toasts.entries().size(), 2u);
}

TEST_F(ToastsTest, ACardWhoseWindowWentAwayKeepsItsSlot) {
  fill("mmm");
  host.vanish("toast-0");
  host.vanish("toast-1");
  host.clear_log();
  ASSERT_TRUE(toasts.close_toast(host, "toast-1"));  // nothing to destroy
  // toast-0 has no window to move, yet its entry still occupies slot 0. So toast-2 goes to slot 1
  // at 800 rather than to the bottom.
  EXPECT_EQ(host.log(), (Log{"move toast-2 1572,800"}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"toast-0", "toast-2"}));
}

// The first click removes the entry, so the second finds nothing and does not open the chat again.
// The key goes into the script as the JSON it already is: 7 without quotes, an object with its
// escapes intact.
TEST_F(ToastsTest, ClickClosesShowsTheMainWindowAndOpensTheChatOnce) {
  ASSERT_TRUE(show("message", "7"));
  ASSERT_TRUE(show("message", R"({"room":"x\"y"})"));
  host.clear_log();
  toasts.click(host, "toast-0");
  toasts.click(host, "toast-0");  // a double click sends two calls
  EXPECT_EQ(host.log(), (Log{"destroy toast-0", "move toast-1 1572,920", "show main",
                             "evaluate main window.QorvaDesktop && typeof "
                             "window.QorvaDesktop.openChat === 'function' && "
                             "window.QorvaDesktop.openChat(7)"}));
  host.clear_log();
  toasts.click(host, "toast-1");
  EXPECT_EQ(host.log().back(),
            R"(evaluate main window.QorvaDesktop && typeof window.QorvaDesktop.openChat === )"
            R"('function' && window.QorvaDesktop.openChat({"room":"x\"y"}))");
  EXPECT_TRUE(toasts.entries().empty());
}

TEST_F(ToastsTest, ClickWithoutAMainWindowStillClosesTheCard) {
  fill("m");
  host.vanish("main");
  host.clear_log();
  toasts.click(host, "toast-0");
  // Showing the main window is still requested, but with no window there is no script to run, and
  // the card is gone all the same.
  EXPECT_EQ(host.log(), (Log{"destroy toast-0", "show main"}));
  EXPECT_TRUE(toasts.entries().empty());
}

// The card is removed under the lock, and the main window is shown and scripted only after it is
// released. Holding it there would make other requests wait for the main window.
TEST_F(ToastsTest, ClickHandsOffOnlyAfterTheLockIsReleased) {
  fill("m");
  std::vector<std::pair<std::string, bool>> held;  // operation, lock held by the clicking thread
  host.before = [&](const std::string& op) {
    if (op != "destroy" && op != "show_main_window" && op != "evaluate") return;
    bool busy = false;
    // The question is asked from a separate thread because the clicking thread may hold the lock
    // itself. Joining at once ensures the answer belongs to the operation about to run.
    std::thread probe([&] { busy = toasts.locked_elsewhere(); });
    probe.join();
    held.emplace_back(op, busy);
  };
  toasts.click(host, "toast-0");
  EXPECT_EQ(held, (std::vector<std::pair<std::string, bool>>{
                      {"destroy", true}, {"show_main_window", false}, {"evaluate", false}}));
}

// A number is used up before the window is created, so a failed creation leaves a gap: the next
// card is toast-1. A late call for an old label can therefore never reach a newer card.
TEST_F(ToastsTest, LabelNumbersAreNeverReused) {
  host.fail_create = "no se pudo crear la ventana";
  auto failed = show("message", "1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no se pudo crear la ventana");
  EXPECT_TRUE(toasts.entries().empty());
  EXPECT_EQ(toasts.next_seq(), 1u);

  host.fail_create.reset();
  ASSERT_TRUE(show("message", "1"));
  EXPECT_EQ(host.log(), (Log{"create toast-1 1572,920"}));  // the failed one kept number 0
  toasts.click(host, "toast-1");
  // The same kind and key as the card just clicked, but that entry is gone, so this makes a new
  // card instead of merging.
  ASSERT_TRUE(show("message", "1"));
  EXPECT_EQ(labels(), (std::vector<std::string>{"toast-2"}));
}

TEST_F(ToastsTest, TheThousandthCardHasNumber999) {
  // All keys differ, so nothing merges and each request takes a number, from 0 to 999. The stack
  // stays at eight throughout.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(show(i % 3 ? "message" : "online", std::to_string(i)));
  EXPECT_EQ(host.created_labels().back(), "toast-999");
  EXPECT_EQ(toasts.next_seq(), 1000u);
  EXPECT_EQ(toasts.entries().size(), 8u);
  expect_stacked();
}

// An exception thrown while the lock is held may leave the stack half changed, so the registry
// marks itself broken and refuses all further work. The exception itself does not reach the
// caller, who gets an error value, or nothing for a close.
TEST_F(ToastsTest, AnOperationEndingAbnormallyBreaksTheLockForTheRun) {
  enum class Action { ShowNew, Merge, Close, Click };
  struct Case {
    const char* what;
    const char* kinds;  // cards before
    const char* op;     // the host operation that throws
    Action action;
    // Chooses which exception is thrown, so that running out of memory and ordinary runtime errors
    // are shown to end the same way.
    bool bad_alloc;
  };
  const Case cases[] = {
      {"show: the work area", "m", "work_area", Action::ShowNew, true},
      {"show: creation", "m", "create_card", Action::ShowNew, false},
      {"show: making room, destroy", "mmmmmmmm", "destroy", Action::ShowNew, true},
      {"show: making room, move", "mmmmmmmm", "move", Action::ShowNew, false},
      {"show: merge redraw", "m", "evaluate", Action::Merge, true},
      {"close: lookup", "mm", "exists", Action::Close, false},
      {"close: move", "mm", "move", Action::Close, true},
      {"click: destroy", "mm", "destroy", Action::Click, true},
  };
  for (const auto& c : cases) {
    FakeToastHost h{kScreen};
    h.add_window("main");
    Toasts t;
    for (std::size_t i = 0; c.kinds[i]; ++i) {
      ASSERT_TRUE(t.show_toast(h, "message", std::to_string(i), payload("message", "N")));
    }
    const std::string op = c.op;
    const bool bad_alloc = c.bad_alloc;
    h.before = [op, bad_alloc](const std::string& now) {
      // Operations before the named one go through, so the failure strikes in the middle of a
      // request that has already done part of its work.
      if (now != op) return;
      if (bad_alloc) throw std::bad_alloc();
      throw std::runtime_error("el anfitrión falló");
    };
    switch (c.action) {
      case Action::ShowNew: {
        auto r = t.show_toast(h, "message", "new", payload("message", "N"));
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), "bloqueo") << c.what;
        break;
      }
      case Action::Merge: {
        auto r = t.show_toast(h, "message", "0", payload("message", "N"));
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), "bloqueo") << c.what;
        break;
      }
      case Action::Close:
        EXPECT_FALSE(t.close_toast(h, "toast-0")) << c.what;
        break;
      case Action::Click:
        t.click(h, "toast-0");
        // A click that fails while removing the card must stop there and not go on to the main
        // window.
        for (const auto& line : h.log()) EXPECT_NE(line, "show main") << c.what;
        break;
    }
    EXPECT_TRUE(t.broken()) << c.what;

    // From now on nothing reaches the windows.
    h.before = nullptr;
    h.clear_log();
    // Requests refused from here on must not use up a number either.
    const auto seq = t.next_seq();
    auto again = t.show_toast(h, "online", "other", payload("online", "N"));
    ASSERT_FALSE(again) << c.what;
    EXPECT_EQ(again.error(), "bloqueo") << c.what;
    EXPECT_FALSE(t.close_toast(h, "toast-1")) << c.what;
    t.click(h, "toast-1");
    EXPECT_EQ(h.log(), Log{}) << c.what;
    EXPECT_EQ(t.next_seq(), seq) << c.what;
  }
}

// The card is already removed and the lock released when the main window is asked for. An
// exception there is swallowed by the click, the registry stays usable, and the next card gets the
// next number.
TEST_F(ToastsTest, FailuresOutsideTheLockBreakNothing) {
  fill("mm");
  host.before = [](const std::string& op) {
    if (op == "show_main_window") throw std::runtime_error("sin ventana principal");
  };
  toasts.click(host, "toast-0");
  EXPECT_FALSE(toasts.broken());
  EXPECT_EQ(labels(), (std::vector<std::string>{"toast-1"}));
  host.before = nullptr;
  ASSERT_TRUE(show("online", "9"));
  EXPECT_EQ(labels(), (std::vector<std::string>{"toast-1", "toast-2"}));
}

}  // namespace
}  // namespace qv::toasts
