/*
 * Checks how window geometry survives between runs: the JSON text of the records, the store that
 * applies, updates and saves them, and the atomic file write underneath. Most store tests write a
 * record file, load it, pass a FakeWindow to the store's event handlers and compare the records,
 * the file or the setters called. The fake's `state` is what the store's queries read, and `calls`
 * lists the setters in order, failed ones included. Tests change the state first and then call the
 * handler themselves, because the handlers read the live window rather than take values as
 * arguments.
 */
#include "shell/window_state.h"
#include "shell/atomic_file.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "support/files.h"

#include "support/fake_window.h"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::FakeWindow;
using test::read_file;
using test::TempDir;
using test::WindowOp;
using test::write_file;

WindowRecord record(std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y) {
  // The previous position stays 0,0 and the flags keep their defaults: visible and decorated,
  // neither maximised nor fullscreen.
  WindowRecord r;
  r.width = w;
  r.height = h;
  r.x = x;
  r.y = y;
  return r;
}

// One 1920x1080 monitor at the origin.
const std::vector<Monitor> kOneMonitor = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true}};

// The store keeps a mutex, so it cannot be returned by value.
std::unique_ptr<WindowStateStore> store_with(const WindowRecords& records, const TempDir& dir) {
  auto file = dir.path() / ".window-state.json";
  // Going through the file means the store starts from parsed records, as it does in a real start.
  write_file(file, window_records_to_json(records));
  auto store = std::make_unique<WindowStateStore>(file);
  store->load();
  return store;
}

WindowRecord record_of(const WindowStateStore& store, const std::string& label) {
  for (const auto& [l, r] : store.records()) {
    if (l == label) return r;
  }
  // A missing label marks the test as failed but lets it go on with a default record, so the
  // comparison that follows is reported as well.
  ADD_FAILURE() << "no record for " << label;
  return {};
}

TEST(WindowRecordsJson, WritesTheTenMembersInOrderWithTwoSpaces) {
  // The braces follow the member order: width, height, x, y, prev_x, prev_y, then maximized,
  // visible, decorated, fullscreen. The brace-initialised records further down depend on the same
  // order.
  WindowRecord main{440, 760, -5, 20, 7, 8, true, true, false, true};
  WindowRecords records = {{"main", main}, {"toast-1", WindowRecord{}}};
  EXPECT_EQ(window_records_to_json(records),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 440,\n"
            "    \"height\": 760,\n"
            "    \"x\": -5,\n"
            "    \"y\": 20,\n"
            "    \"prev_x\": 7,\n"
            "    \"prev_y\": 8,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": true\n"
            "  },\n"
            "  \"toast-1\": {\n"
            "    \"width\": 0,\n"
            "    \"height\": 0,\n"
            "    \"x\": 0,\n"
            "    \"y\": 0,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}\n");
  // No records still make a valid object, so the file can be read back.
  EXPECT_EQ(window_records_to_json({}), "{}\n");
}

TEST(WindowRecordsJson, RoundTripsExtremesAndKeepsLabelOrder) {
  // The labels are deliberately unsorted: a container that sorts its keys would put "alpha" before
  // "zeta" and fail the comparison. The numbers are the limits of the unsigned sizes and the
  // signed positions, and one label is not ASCII.
  WindowRecords records = {
      {"zeta",
       {4294967295u, 0, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, false, false, true, false}},
      {"alpha", record(1, 2, 3, 4)},
      {"ñandú", record(5, 6, 7, 8)},
  };
  auto back = window_records_from_json(window_records_to_json(records));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value(), records);
}

TEST(WindowRecordsJson, ReadsAnyLayoutAndMemberOrder) {
  // Members may come in another order, be absent or be unknown. "a" has none and becomes a default
  // record, "c" has only a width, and its "extra" is ignored. The labels keep the order of the
  // text: b, a, c.
  auto r = window_records_from_json(
      R"({"b":{"fullscreen":true,"y":-2,"x":-1,"height":20,"width":10,)"
      R"("prev_y":4,"prev_x":3,"visible":false,"decorated":false,"maximized":true},)"
      "\n\t\"a\" :\r\n {}, \"c\": {\"width\": 9, \"extra\": [1]}}");
  ASSERT_TRUE(r) << r.error();
  WindowRecord c;
  c.width = 9;
  WindowRecords expected = {
      {"b", {10, 20, -1, -2, 3, 4, true, false, false, true}}, {"a", WindowRecord{}}, {"c", c}};
  EXPECT_EQ(r.value(), expected);
}

// Here the text as a whole is refused, unlike a bad record inside a sound object, which is only
// left out. Trailing text after a complete object also counts as an error.
TEST(WindowRecordsJson, RejectsTextsThatAreNotARecordObject) {
  const char* cases[] = {
      "", "not json", "[]", "null", "5", R"("main")", R"({"main": {}} trailing)", R"({"main": {)",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(window_records_from_json(text)) << text;
  }
}

TEST(WindowRecordsJson, LeavesOutBadRecordsAndKeepsTheOthers) {
  // Each entry spoils its record. 4294967296 is one more than a 32-bit size can hold, and
  // 2147483648 and -2147483649 lie just outside the signed range of positions. 100.0 and 1e3 are
  // refused although their values are whole, because they are written as floating-point numbers.
  // The last entry has a good width and height, yet the record goes as a whole rather than keep
  // those two.
  const char* bad[] = {
      R"(5)",
      R"([])",
      R"("record")",
      R"(null)",
      R"({"width": -1})",
      R"({"height": 4294967296})",
      R"({"width": 1.5})",
      R"({"width": 100.0})",
      R"({"width": "100"})",
      R"({"x": 2147483648})",
      R"({"y": -2147483649})",
      R"({"prev_x": 1e3})",
      R"({"maximized": 1})",
      R"({"visible": "true"})",
      R"({"decorated": null})",
      R"({"fullscreen": 0})",
      R"({"width": 300, "height": 100, "x": [1]})",
  };
  WindowRecords good = {{"main", record(500, 600, 150, 90)}, {"toast-1", record(1, 2, 3, 4)}};
  for (const char* record_text : bad) {
    SCOPED_TRACE(record_text);
    // The bad record first, between and last: its place in the file does not matter.
    const std::string texts[] = {
        std::string(R"({"toast-0": )") + record_text +
            R"(, "main": {"width": 500, "height": 600,)"
            R"( "x": 150, "y": 90}, "toast-1": {"width": 1, "height": 2, "x": 3, "y": 4}})",
        std::string(R"({"main": {"width": 500, "height": 600, "x": 150, "y": 90}, "toast-0": )") +
            record_text + R"(, "toast-1": {"width": 1, "height": 2, "x": 3, "y": 4}})",
        std::string(R"({"main": {"width": 500, "height": 600, "x": 150, "y": 90}, "toast-1": )"
                    R"({"width": 1, "height": 2, "x": 3, "y": 4}, "toast-0": )") +
            record_text + "}",
    };
    for (const auto& text : texts) {
      auto r = window_records_from_json(text);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r.value(), good) << text;
    }
  }
  // A file whose only record is bad is still a readable file: the result is a success with nothing
  // in it, not an error.
  auto only_bad = window_records_from_json(R"({"main": {"width": -3}})");
  ASSERT_TRUE(only_bad) << only_bad.error();
  EXPECT_TRUE(only_bad.value().empty());
}

// load() reports nothing to its caller, so each of these files has to end as an empty list. The
// last case parses as JSON and loses its only record.
TEST(WindowStateStore, MissingUnreadableOrInvalidFileCountsAsEmpty) {
  TempDir dir;
  const auto file = dir.path() / ".window-state.json";
  struct Case {
    const char* name;
    void (*prepare)(const fs::path&);
  } cases[] = {
      {"missing", [](const fs::path&) {}},
      {"folder", [](const fs::path& f) { fs::create_directory(f); }},
      {"not json", [](const fs::path& f) { write_file(f, "{\"main\": {"); }},
      {"out of range", [](const fs::path& f) { write_file(f, R"({"main": {"width": -3}})"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The earlier case may have left a folder at this path, which would keep the next one from
    // writing its file.
    fs::remove_all(file);
    c.prepare(file);
    WindowStateStore store(file);
    store.load();
    EXPECT_TRUE(store.records().empty());
  }
}

TEST(WindowStateStore, InvalidFileStaysUntilTheNextStoreReplacesIt) {
  TempDir dir;
  const auto file = dir.path() / ".window-state.json";
  write_file(file, "garbage");
  WindowStateStore store(file);
  store.load();
  // Loading only reads. What could not be understood stays on disk until there is something to
  // write in its place.
  EXPECT_EQ(read_file(file), "garbage");

  FakeWindow w("main");
  w.state.inner = {0, 0, 500, 600};
  w.state.outer = {10, 20, 0, 0};
  // on_created was never called for this window, so the record below shows that store() itself
  // reads the live windows before it writes.
  ASSERT_TRUE(store.store({&w}));
  auto back = window_records_from_json(read_file(file));
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back.value().size(), 1u);
  EXPECT_EQ(back.value()[0].second, record(500, 600, 10, 20));
}

TEST(WindowStateStore, LoadReadsTheRecords) {
  TempDir dir;
  WindowRecords records = {{"main", record(1, 2, 3, 4)}, {"toast-3", record(5, 6, 7, 8)}};
  EXPECT_EQ(store_with(records, dir)->records(), records);
}

TEST(WindowStateStore, ABadRecordLeavesTheOthersToApplyAndIsDroppedByTheNextStore) {
  TempDir dir;
  const auto file = dir.path() / ".window-state.json";
  write_file(file, R"({"toast-0": {"width": -340, "height": "112"},)"
                   R"( "main": {"width": 500, "height": 600, "x": 150, "y": 90}})");
  WindowStateStore store(file);
  store.load();
  FakeWindow w("main");
  store.on_created(w, kOneMonitor);
  // The record for "main" is applied in full although the one before it in the file was dropped.
  EXPECT_EQ(w.calls,
            (std::vector<std::string>{"set_decorated(true)", "set_outer_position(150,90)",
                                      "set_inner_size(500,600)", "set_fullscreen(false)"}));
  ASSERT_TRUE(store.store({&w}));
  auto back = window_records_from_json(read_file(file));
  ASSERT_TRUE(back) << back.error();
  // The dropped record is not carried along: the file is written from the records in memory, where
  // "toast-0" never arrived.
  EXPECT_EQ(back.value(), (WindowRecords{{"main", record(500, 600, 150, 90)}}));
}

// A record that still has its default values says nothing about where the window was, so it is
// treated like no record at all: the window stays as it is and its own geometry is taken down.
TEST(WindowStateStore, NoRecordOrNewValuedRecordRecordsTheLiveWindowAndChangesNothing) {
  for (bool stored_new_record : {false, true}) {
    SCOPED_TRACE(stored_new_record ? "new-valued record" : "no record");
    TempDir dir;
    WindowRecords initial = {{"other", record(1, 1, 1, 1)}};
    if (stored_new_record) initial.emplace_back("main", WindowRecord{});
    auto store = store_with(initial, dir);

    FakeWindow w("main");
    w.state.inner = {0, 0, 440, 760};
    w.state.outer = {300, 200, 0, 0};
    // Differs from the default, so the expected record can only match if the flag was read from
    // the window.
    w.state.decorated = false;
    store->on_created(w, kOneMonitor);

    EXPECT_TRUE(w.calls.empty());
    WindowRecord expected = record(440, 760, 300, 200);
    expected.decorated = false;
    EXPECT_EQ(record_of(*store, "main"), expected);
    // The window's record does not push ahead of the one that was there before it.
    EXPECT_EQ(store->records().front().first, "other");
  }
}

TEST(WindowStateStore, AppliesTheRecordInOrder) {
  TempDir dir;
  WindowRecord plain = record(900, 700, 100, 50);
  // For a maximised window x and y are where it sits while maximised. The place to return to is
  // prev_x and prev_y, so the second case expects a move to 40,30 and not to 100,50.
  WindowRecord maximized = plain;
  maximized.maximized = true;
  maximized.prev_x = 40;
  maximized.prev_y = 30;
  maximized.decorated = false;
  maximized.fullscreen = true;
  struct Case {
    const char* name;
    WindowRecord r;
    std::vector<std::string> calls;
  } cases[] = {
      {"plain",
       plain,
       {"set_decorated(true)", "set_outer_position(100,50)", "set_inner_size(900,700)",
        "set_fullscreen(false)"}},
      {"maximised: previous position",
       maximized,
       {"set_decorated(false)", "set_outer_position(40,30)", "set_inner_size(900,700)",
        "set_maximized(true)", "set_fullscreen(true)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = store_with({{"main", c.r}}, dir);
    FakeWindow w("main");
    store->on_created(w, kOneMonitor);
    EXPECT_EQ(w.calls, c.calls);
    // Applying changes the window, not the record.
    EXPECT_EQ(record_of(*store, "main"), c.r);
  }
}

TEST(WindowStateStore, StopsAtTheFirstFailingStep) {
  TempDir dir;
  WindowRecord r = record(900, 700, 100, 50);
  r.maximized = true;
  r.prev_x = 40;
  r.prev_y = 30;
  // The full sequence for this record. It is maximised, so the position comes from the previous
  // one and all five steps take part.
  const std::vector<std::string> all = {"set_decorated(true)", "set_outer_position(40,30)",
                                        "set_inner_size(900,700)", "set_maximized(true)",
                                        "set_fullscreen(false)"};
  struct Case {
    WindowOp failing;
    std::size_t steps;  // calls attempted, the failing one included
  } cases[] = {
      {WindowOp::set_decorated, 1},  {WindowOp::set_outer_position, 2},
      {WindowOp::set_inner_size, 3}, {WindowOp::set_maximized, 4},
      {WindowOp::set_fullscreen, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    auto store = store_with({{"main", r}}, dir);
    FakeWindow w("main");
    w.fail(c.failing);
    store->on_created(w, kOneMonitor);
    // A failing step is still listed as attempted, and nothing follows it. With set_inner_size
    // failing, for example, the list is the first three entries.
    EXPECT_EQ(w.calls, std::vector<std::string>(all.begin(), all.begin() + c.steps));
  }
}

// A position on no monitor is left out rather than treated as a failure, so size and fullscreen
// are still set. The window stays at the x of 12 it already had.
TEST(WindowStateStore, PositionOffEveryMonitorIsSkippedAndTheOtherStepsRun) {
  TempDir dir;
  auto store = store_with({{"main", record(900, 700, 5000, 5000)}}, dir);
  FakeWindow w("main");
  w.state.outer = {12, 34, 0, 0};
  store->on_created(w, kOneMonitor);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_decorated(true)", "set_inner_size(900,700)",
                                               "set_fullscreen(false)"}));
  EXPECT_EQ(w.state.outer.x, 12);
}

// One zero dimension is enough to leave out the size, even with a height of 700. Position and
// flags are applied as usual.
TEST(WindowStateStore, ZeroSizeIsNotApplied) {
  TempDir dir;
  auto store = store_with({{"main", record(0, 700, 10, 10)}}, dir);
  FakeWindow w("main");
  store->on_created(w, kOneMonitor);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_decorated(true)", "set_outer_position(10,10)",
                                               "set_fullscreen(false)"}));
}

// With the last argument false the stored geometry is not used: the live window's size and
// position replace it, and no setter is called.
TEST(WindowStateStore, ApplyFalseRecordsTheWindowWithoutTouchingIt) {
  TempDir dir;
  auto store = store_with({{"toast-1", record(300, 100, 10, 10)}}, dir);
  FakeWindow w("toast-1");
  w.state.inner = {0, 0, 320, 90};
  w.state.outer = {1500, 900, 0, 0};
  store->on_created(w, kOneMonitor, false);
  EXPECT_TRUE(w.calls.empty());
  EXPECT_EQ(record_of(*store, "toast-1"), record(320, 90, 1500, 900));
}

// Passing true to on_created, the default, is what makes a window count as placed. The cards are
// created with false, so their records last only as long as their windows. That holds for
// "toast-1" as well, although it had a record in the file.
TEST(WindowStateStore, AWindowNeverPlacedIsForgottenOnceDestroyedAPlacedOneIsNot) {
  TempDir dir;
  auto store =
      store_with({{"main", record(440, 760, 10, 10)}, {"toast-1", record(340, 112, 5, 5)}}, dir);
  FakeWindow main("main");
  main.state.inner = {0, 0, 440, 760};
  std::vector<std::unique_ptr<FakeWindow>> cards;
  store->on_created(main, kOneMonitor);
  for (const char* label : {"toast-1", "toast-2", "toast-3"}) {
    cards.push_back(std::make_unique<FakeWindow>(label));
    cards.back()->state.inner = {0, 0, 340, 112};
    cards.back()->state.outer = {1500, 900, 0, 0};
    store->on_created(*cards.back(), kOneMonitor, false);
    // Being moved later does not turn a card into a placed window.
    store->on_moved(*cards.back());
  }
  auto labels = [&] {
    std::vector<std::string> out;
    for (const auto& [label, r] : store->records()) out.push_back(label);
    return out;
  };
  ASSERT_EQ(labels(), (std::vector<std::string>{"main", "toast-1", "toast-2", "toast-3"}));

  // These are "toast-1" and "toast-3". "main" is destroyed too, but it was placed, so its record
  // must remain for the next start.
  store->on_destroyed(*cards[0]);
  store->on_destroyed(*cards[2]);
  store->on_destroyed(main);
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "toast-2"}));
  // A card still open when the file is written is in it; the closed ones are not.
  ASSERT_TRUE(store->store({&main, cards[1].get()}));
  auto stored = window_records_from_json(read_file(*store->file()));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored.value().size(), 2u);
  EXPECT_EQ(stored.value()[1].first, "toast-2");
  // Having been written to the file does not protect the record: it goes when its window does.
  store->on_destroyed(*cards[1]);
  EXPECT_EQ(labels(), (std::vector<std::string>{"main"}));
}

TEST(WindowStateStore, MovesOnlyWhenACornerLiesOnAMonitor) {
  // A 1.5-scale monitor of 1280x720 logical pixels is 1920x1080 physical; its
  // neighbour to the left starts at negative coordinates.
  const Monitor scaled{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5, true};
  const Monitor left{{-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, 1.0, false};
  const std::vector<Monitor> one = {scaled};
  const std::vector<Monitor> two = {scaled, left};
  struct Case {
    const char* name;
    std::int32_t x, y;
    std::uint32_t w, h;
    const std::vector<Monitor>* monitors;
    // The corners are x or x + width paired with y or y + height, and one of them on a monitor is
    // enough. Left and top edges belong to a monitor, right and bottom edges do not. Thus -400
    // plus 400 lands on 0, which is inside, while 1920 is outside. A window from -10,-10 to
    // 1930,1090 covers the whole monitor but has no corner on it, so it is not moved. The point
    // 1500,800 would lie outside 1280x720 logical pixels and shows that physical ones are
    // compared.
    bool moves;
  } cases[] = {
      {"inside", 100, 100, 400, 300, &one, true},
      {"top-left corner only", 1800, 1000, 400, 300, &one, true},
      {"top-right corner only", -300, 1000, 400, 300, &one, true},
      {"bottom-left corner only", 1800, -200, 400, 300, &one, true},
      {"bottom-right corner only", -300, -200, 400, 300, &one, true},
      {"left edge included", 0, 500, 1, 1, &one, true},
      {"top edge included", 500, 0, 1, 1, &one, true},
      {"right edge excluded", 1920, 500, 10, 10, &one, false},
      {"bottom edge excluded", 500, 1080, 10, 10, &one, false},
      {"ending on the left edge", -400, 500, 400, 10, &one, true},
      {"just past the bottom-right", 1920, 1080, 0, 0, &one, false},
      {"all corners out", 3000, 3000, 400, 300, &one, false},
      {"spanning the monitor, corners out", -10, -10, 1940, 1100, &one, false},
      {"physical, not logical, pixels", 1500, 800, 10, 10, &one, true},
      {"second monitor, negative x", -1000, 100, 400, 300, &two, true},
      {"left of the second monitor", -2000, 100, 400, 300, &two, false},
      {"below the second monitor", -1000, 1024, 400, 300, &two, false},
      {"no monitors", 100, 100, 400, 300, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto store = store_with({{"main", record(c.w, c.h, c.x, c.y)}}, dir);
    FakeWindow w("main");
    // A null pointer in the table stands for an empty monitor list, where no position can be
    // valid.
    store->on_created(w, c.monitors ? *c.monitors : std::vector<Monitor>{});
    const std::string move =
        "set_outer_position(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
    // Only the move is looked for, because the other calls vary between the cases: the one with
    // size 0,0, for instance, sets no size.
    bool moved = std::find(w.calls.begin(), w.calls.end(), move) != w.calls.end();
    EXPECT_EQ(moved, c.moves);
  }
}

// A size seen while the window is maximised or minimised is not the one to restore. If either
// state cannot be read, the size is not recorded either, since it might be such a size.
TEST(WindowStateStore, ResizeRecordsTheInnerSizeOfANormalWindowOnly) {
  struct Case {
    const char* name;
    bool maximized, minimized;
    std::optional<WindowOp> failing;
    bool recorded;
  } cases[] = {
      {"normal", false, false, {}, true},
      {"maximised", true, false, {}, false},
      {"minimised", false, true, {}, false},
      {"maximised unknown", false, false, WindowOp::is_maximized, false},
      {"minimised unknown", false, false, WindowOp::is_minimized, false},
      {"size unknown", false, false, WindowOp::inner_size, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto store = store_with({{"main", record(100, 100, 5, 6)}}, dir);
    FakeWindow w("main");
    w.state.maximized = c.maximized;
    w.state.minimized = c.minimized;
    w.state.inner = {0, 0, 640, 480};
    // Differs from the stored 5,6 on purpose: a resize must not pick up the position.
    w.state.outer = {70, 80, 0, 0};
    if (c.failing) w.fail(*c.failing);
    store->on_resized(w);
    WindowRecord expected = c.recorded ? record(640, 480, 5, 6) : record(100, 100, 5, 6);
    if (c.maximized) {
      // Seen maximised: where it was is where it goes back to.
      expected.maximized = true;
      expected.prev_x = 5;
      expected.prev_y = 6;
    }
    EXPECT_EQ(record_of(*store, "main"), expected);
  }
}

// An ordinary move copies x and y into the previous position before writing the new ones: 5,6 goes
// to prev and -70,80 takes its place. Once the record says maximised, further moves while
// maximised leave prev alone, or the place to return to would be lost. If the maximised state
// cannot be read, the move is handled as ordinary and the flag keeps its old value. When the
// window is minimised, or its minimised state or position is unknown, the record does not change
// at all.
TEST(WindowStateStore, MoveShiftsThePositionIntoPrevUnlessMinimisedOrMaximisedAlready) {
  const WindowRecord stored = record(100, 100, 5, 6);
  WindowRecord stored_maximized = stored;
  stored_maximized.prev_x = 7;
  stored_maximized.prev_y = 8;
  stored_maximized.maximized = true;
  struct Case {
    const char* name;
    WindowRecord before;
    bool maximized, minimized;
    std::optional<WindowOp> failing;
    WindowRecord expected;
  } cases[] = {
      {"normal", stored, false, false, {}, {100, 100, -70, 80, 5, 6, false, true, true, false}},
      {"maximised: where it was goes to prev",
       stored,
       true,
       false,
       {},
       {100, 100, -70, 80, 5, 6, true, true, true, false}},
      {"maximised already: prev stays",
       stored_maximized,
       true,
       false,
       {},
       {100, 100, -70, 80, 7, 8, true, true, true, false}},
      {"no longer maximised",
       stored_maximized,
       false,
       false,
       {},
       {100, 100, -70, 80, 5, 6, false, true, true, false}},
      {"maximised unknown: an ordinary move",
       stored_maximized,
       false,
       false,
       WindowOp::is_maximized,
       {100, 100, -70, 80, 5, 6, true, true, true, false}},
      {"minimised", stored, false, true, {}, stored},
      {"minimised unknown", stored, false, false, WindowOp::is_minimized, stored},
      {"position unknown", stored, false, false, WindowOp::outer_position, stored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto store = store_with({{"main", c.before}}, dir);
    FakeWindow w("main");
    w.state.maximized = c.maximized;
    w.state.minimized = c.minimized;
    // A negative x is an ordinary coordinate on a monitor to the left, so it must be recorded as
    // it is.
    w.state.outer = {-70, 80, 0, 0};
    if (c.failing) w.fail(*c.failing);
    store->on_moved(w);
    EXPECT_EQ(record_of(*store, "main"), c.expected);
  }
}

// A window manager's configure as the GTK shell passes it on: a resize if the size
// changed, then a move if the position did.
void configure(WindowStateStore& store, FakeWindow& w, std::int64_t x, std::int64_t y,
               std::int64_t width, std::int64_t height) {
  // Both comparisons must come before the state is overwritten, or no change would ever be seen.
  const bool resized = w.state.inner.width != width || w.state.inner.height != height;
  const bool moved = w.state.outer.x != x || w.state.outer.y != y;
  // Position and size are both in place before the first event, so on_resized already sees the
  // window at its new position, as it would live.
  w.state.outer = {x, y, 0, 0};
  w.state.inner = {0, 0, width, height};
  if (resized) store.on_resized(w);
  if (moved) store.on_moved(w);
}

TEST(WindowStateStore, AMaximisedWindowGoesBackToItsPlaceAndSizeAfterAnyNumberOfRestarts) {
  // How window managers maximise a window: the state first, then one or more moves
  // (openbox passes through (-1,-1) at times), or a window that starts maximised.
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> moves;
  } cases[] = {
      {"one move", {{0, 0}}},
      {"two moves", {{-1, -1}, {0, 0}}},
      {"seen where it was first", {{150, 90}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.path() / ".window-state.json";
    {
      WindowStateStore store(file);
      store.load();
      FakeWindow w("main");
      w.state.inner = {0, 0, 440, 760};
      w.state.outer = {420, 132, 0, 0};
      store.on_created(w, kOneMonitor);
      // The first call changes only the size and the second only the position, so each raises one
      // event. The place and size to come back to are now 150,90 and 500x600.
      configure(store, w, 420, 132, 500, 600);
      configure(store, w, 150, 90, 500, 600);
      // Set before the geometry changes, so the first event already finds the window maximised.
      // With the moves -1,-1 and 0,0, the resize saves 150,90 as the previous position, and
      // neither move may replace it. In the third case the first step keeps the position, so only
      // a resize reports the change.
      w.state.maximized = true;
      for (auto [x, y] : c.moves) configure(store, w, x, y, 1920, 1040);
      ASSERT_TRUE(store.store({&w}));
    }
    // Each round starts from the file the last one wrote. A position or size that slipped a little
    // at every start would show up here, where a single restart might hide it.
    for (int restart = 1; restart <= 4; ++restart) {
      SCOPED_TRACE(restart);
      WindowStateStore store(file);
      store.load();
      FakeWindow w("main");
      store.on_created(w, kOneMonitor);
      // The file holds the maximised position in x and y, yet the window is placed at 150,90 with
      // its normal size before being maximised, so that unmaximising brings it back there.
      EXPECT_EQ(w.calls,
                (std::vector<std::string>{"set_decorated(true)", "set_outer_position(150,90)",
                                          "set_inner_size(500,600)", "set_maximized(true)",
                                          "set_fullscreen(false)"}));
      for (auto [x, y] : c.moves) configure(store, w, x, y, 1920, 1040);
      ASSERT_TRUE(store.store({&w}));
    }
    // Unmaximised, it is back where it was, and starts there next time.
    WindowStateStore store(file);
    store.load();
    FakeWindow w("main");
    store.on_created(w, kOneMonitor);
    // The window settles as maximised once more: x and y become 0,0 and the previous position
    // stays 150,90.
    configure(store, w, 0, 0, 1920, 1040);
    w.state.maximized = false;
    // Unmaximising arrives in two parts. The move comes first, while the size is still the
    // maximised one: it shifts 0,0 into prev, records 150,90 and clears the flag. The resize that
    // follows records 500x600.
    configure(store, w, 150, 90, 1920, 1040);
    configure(store, w, 150, 90, 500, 600);
    ASSERT_TRUE(store.store({&w}));
    WindowStateStore next(file);
    next.load();
    EXPECT_EQ(record_of(next, "main"),
              (WindowRecord{500, 600, 150, 90, 0, 0, false, true, true, false}));
  }
}

// From on_creating until on_created has finished, the store ignores what the window reports about
// itself. Otherwise the default 440x760 at 416,118 would overwrite the stored geometry before it
// could be applied.
TEST(WindowStateStore, WhatAWindowReportsWhileItIsMadeAndPlacedLeavesItsRecord) {
  const WindowRecord stored{600, 640, 130, 90, 40, 30, true, true, true, false};
  // The backend's default size and place, reported as Windows does, synchronously,
  // while the window is made and while the record is applied.
  auto report_defaults = [](WindowStateStore& store, FakeWindow& w) {
    w.state.inner = {0, 0, 440, 760};
    w.state.outer = {416, 118, 0, 0};
    store.on_resized(w);
    store.on_moved(w);
    // A close request refreshes the record from the live window too, so it has to be ignored at
    // this stage like the other two.
    store.on_close_requested(w);
  };
  TempDir dir;
  auto store = store_with({{"main", stored}}, dir);
  FakeWindow w("main");
  store->on_creating("main");
  report_defaults(*store, w);
  EXPECT_EQ(record_of(*store, "main"), stored);
  store->on_created(w, kOneMonitor);
  // Maximised, so it is placed at the previous position 40,30 rather than at 130,90.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_decorated(true)", "set_outer_position(40,30)",
                                               "set_inner_size(600,640)", "set_maximized(true)",
                                               "set_fullscreen(false)"}));
  EXPECT_EQ(record_of(*store, "main"), stored);

  // Placed, it is heard again; a window whose making failed is heard at once.
  w.state.outer = {0, 0, 0, 0};
  w.state.maximized = true;
  store->on_moved(w);
  // x was 130 before the move, so 0 shows that events count again.
  EXPECT_EQ(record_of(*store, "main").x, 0);
  FakeWindow toast("toast-1");
  store->on_creating("toast-1");
  store->on_creation_failed("toast-1");
  store->on_moved(toast);
  // The second record belongs to "toast-1". Without on_creation_failed its label would stay muted
  // and the move would leave no record.
  EXPECT_EQ(store->records().size(), 2u);
}

// Events alone are enough to start a record, with neither a file nor on_created. The second move
// reports an unchanged position but still shifts it into prev, which is why 1,2 appears twice.
TEST(WindowStateStore, EventsOfAnUnknownWindowStartARecord) {
  TempDir dir;
  WindowStateStore store(dir.path() / "f.json");
  FakeWindow w("toast-9");
  w.state.inner = {0, 0, 320, 90};
  w.state.outer = {1, 2, 0, 0};
  store.on_moved(w);
  store.on_moved(w);
  store.on_resized(w);
  WindowRecords expected = {{"toast-9", {320, 90, 1, 2, 1, 2, false, true, true, false}}};
  EXPECT_EQ(store.records(), expected);
}

// A close request takes the size and position from the window but, unlike a move, leaves the
// previous position alone: 70,80 is recorded and prev stays 7,8. For a window newly seen as
// maximised, 5,6 is copied to prev, while size, x and y stay.
TEST(WindowStateStore, CloseRequestRefreshesFromTheLiveWindow) {
  const WindowRecord before{100, 100, 5, 6, 7, 8, false, true, true, false};
  struct Case {
    const char* name;
    void (*setup)(FakeWindow&);
    WindowRecord expected;
  } cases[] = {
      {"normal", [](FakeWindow&) {}, {640, 480, 70, 80, 7, 8, false, true, true, false}},
      {"maximised keeps size and position, which it goes back to",
       [](FakeWindow& w) { w.state.maximized = true; },
       {100, 100, 5, 6, 5, 6, true, true, true, false}},
      {"minimised keeps size and position",
       [](FakeWindow& w) { w.state.minimized = true; },
       {100, 100, 5, 6, 7, 8, false, true, true, false}},
      {"zero width keeps the size",
       [](FakeWindow& w) { w.state.inner.width = 0; },
       {100, 100, 70, 80, 7, 8, false, true, true, false}},
      {"zero height keeps the size",
       [](FakeWindow& w) { w.state.inner.height = 0; },
       {100, 100, 70, 80, 7, 8, false, true, true, false}},
      {"flags",
       [](FakeWindow& w) {
         w.state.decorated = false;
         w.state.fullscreen = true;
         // The expected record stays visible: a window hidden at closing time does not change that
         // member.
         w.state.visible = false;
       },
       {640, 480, 70, 80, 7, 8, false, true, false, true}},
      {"out of range is clamped",
       [](FakeWindow& w) {
         // The window reports 64-bit values while the record holds 32-bit ones. 5000000000 becomes
         // 4294967295, and the positions stop at the signed limits instead of wrapping round.
         w.state.inner = {0, 0, 5'000'000'000, 1};
         w.state.outer = {-3'000'000'000, 3'000'000'000, 0, 0};
       },
       {4294967295u, 1, INT32_MIN, INT32_MAX, 7, 8, false, true, true, false}},
      {"failing queries leave their members",
       [](FakeWindow& w) {
         // Both flags differ from the record, so it can only stay unchanged if a failed query
         // leaves its member alone.
         w.state.decorated = false;
         w.state.fullscreen = true;
         w.fail(WindowOp::is_decorated);
         w.fail(WindowOp::is_fullscreen);
         w.fail(WindowOp::inner_size);
         w.fail(WindowOp::outer_position);
       },
       before},
      {"unknown maximised state keeps size and position",
       [](FakeWindow& w) { w.fail(WindowOp::is_maximized); }, before},
      {"unknown minimised state keeps size and position",
       [](FakeWindow& w) { w.fail(WindowOp::is_minimized); }, before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto store = store_with({{"main", before}}, dir);
    FakeWindow w("main");
    w.state.inner = {0, 0, 640, 480};
    w.state.outer = {70, 80, 0, 0};
    c.setup(w);
    store->on_close_requested(w);
    EXPECT_EQ(record_of(*store, "main"), c.expected);
    // Refreshing only asks questions; the window that is about to close must not be changed.
    EXPECT_TRUE(w.calls.empty());
  }
}

TEST(WindowStateStore, StoreWritesOpenWindowsAndKeepsClosedOnes) {
  TempDir dir;
  const auto file = dir.path() / "data" / "app" / ".window-state.json";
  fs::create_directories(file.parent_path());
  // "toast-1" has no open window in this test, and "main" holds outdated values.
  write_file(file, window_records_to_json(
                       {{"toast-1", record(300, 90, 1, 2)}, {"main", record(1, 1, 1, 1)}}));
  WindowStateStore store(file);
  store.load();

  FakeWindow main("main"), toast("toast-4");
  main.state.inner = {0, 0, 440, 760};
  main.state.outer = {20, 30, 0, 0};
  toast.state.inner = {0, 0, 320, 90};
  toast.state.outer = {1500, 950, 0, 0};
  toast.state.decorated = false;
  ASSERT_TRUE(store.store({&main, &toast}));

  WindowRecord toast4 = record(320, 90, 1500, 950);
  toast4.decorated = false;
  // The closed window's record is kept as it was, "main" is updated in its place, and the new
  // window goes last.
  WindowRecords expected = {
      {"toast-1", record(300, 90, 1, 2)}, {"main", record(440, 760, 20, 30)}, {"toast-4", toast4}};
  EXPECT_EQ(store.records(), expected);
  EXPECT_EQ(read_file(file), window_records_to_json(expected));
  // The temporary file used for writing must not stay behind in the data folder.
  EXPECT_EQ(entries(file.parent_path()), std::vector<std::string>{".window-state.json"});
}

// Two folder levels are missing. The atomic write fails when the parent is missing, as a test
// further down shows, so the store has to create them first.
TEST(WindowStateStore, StoreCreatesTheMissingDataFolder) {
  TempDir dir;
  const auto file = dir.path() / "a" / "b" / ".window-state.json";
  WindowStateStore store(file);
  store.load();
  FakeWindow w("main");
  ASSERT_TRUE(store.store({&w}));
  EXPECT_EQ(read_file(file), window_records_to_json(store.records()));
}

// Having no path is not an error: store() succeeds and still updates the records in memory.
TEST(WindowStateStore, WithoutAFileNothingIsReadOrWritten) {
  TempDir dir;
  WindowStateStore store(std::nullopt);
  store.load();
  FakeWindow w("main");
  EXPECT_TRUE(store.store({&w}));
  EXPECT_EQ(store.records().size(), 1u);
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(WindowStateStore, StoreFailureIsReturned) {
  TempDir dir;
  write_file(dir.path() / "plain-file", "x");
  // A plain file stands where the folder should be, so the folder cannot be made nor the file
  // written. The system's own text must reach the caller.
  WindowStateStore store(dir.path() / "plain-file" / ".window-state.json");
  FakeWindow w("main");
  auto r = store.store({&w});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Not a directory"), std::string::npos) << r.error();
}

TEST(WriteFileAtomically, CreatesAndReplaces) {
  TempDir dir;
  const auto file = dir.path() / "f.json";
  ASSERT_TRUE(write_file_atomically(file, "first"));
  EXPECT_EQ(read_file(file), "first");
  // The explicit length of 6 carries the zero byte along; taken as a C string, the text would end
  // after "sec". The comparison shows that writing and reading both go by length.
  ASSERT_TRUE(write_file_atomically(file, std::string("sec\0nd", 6)));
  EXPECT_EQ(read_file(file), std::string("sec\0nd", 6));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f.json"});
}

TEST(WriteFileAtomically, FailuresLeaveTheOldContentAndNoTemporaryFile) {
  TempDir dir;
  write_file(dir.path() / "plain-file", "x");
  fs::create_directories(dir.path() / "folder" / "inside");
  struct Case {
    const char* name;
    fs::path target;
    const char* os_text;
  } cases[] = {
      {"parent is a file", dir.path() / "plain-file" / "f.json", "Not a directory"},
      {"parent missing", dir.path() / "missing" / "f.json", "No such file or directory"},
      {"target is a folder", dir.path() / "folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = write_file_atomically(c.target, "new");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.os_text), std::string::npos) << r.error();
    // Compared after each case, so a temporary file left beside the target would show up at once.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"folder", "plain-file"}));
    EXPECT_EQ(read_file(dir.path() / "plain-file"), "x");
    EXPECT_EQ(entries(dir.path() / "folder"), std::vector<std::string>{"inside"});
  }
}

TEST(WriteFileAtomically, AFailingWriteKeepsTheOldFile) {
  TempDir dir;
  const auto file = dir.path() / "f.json";
  write_file(file, "old content");

  // Files may not grow past 4 bytes: the write itself fails with EFBIG.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when the limit is crossed. Ignored, it lets the write
  // return EFBIG instead.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
  // back without special rights.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = write_file_atomically(file, std::string(4096, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  // The checks wait until the limit and the signal handler are restored. Both apply to the whole
  // process, and a failed ASSERT returns at once, which would leave later tests unable to write
  // more than 4 bytes.
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("File too large"), std::string::npos) << r.error();
  EXPECT_EQ(read_file(file), "old content");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f.json"});
}

TEST(WriteFileAtomically, WritesATemporaryFileBesideTheTargetAndRenamesIt) {
  // Until the rename, a crash leaves only a stray temporary file beside the old
  // one; the folder's own events show where it was written.
  TempDir dir;
  const auto file = dir.path() / "f.json";
  write_file(file, "old");
  // Non-blocking, so that read() returns with an error instead of waiting for ever if nothing was
  // reported.
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The watch starts after "old" was written, so the events below come from the atomic write
  // alone.
  ASSERT_GE(::inotify_add_watch(fd, dir.path().c_str(),
                                IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_DELETE),
            0);
  ASSERT_TRUE(write_file_atomically(file, "new"));

  // The buffer is read through inotify_event pointers and needs that type's alignment.
  alignas(inotify_event) char buf[8192];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  ASSERT_GT(n, 0);
  std::vector<std::pair<std::uint32_t, std::string>> events;
  for (char* p = buf; p < buf + n;) {
    auto* e = reinterpret_cast<inotify_event*>(p);
    // Keeps just the kinds asked for, as the kernel may set further bits in the mask.
    events.emplace_back(e->mask & (IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_DELETE),
                        e->len ? e->name : "");
    // Events vary in size: `len` counts the name with its padding, and it must be added to the
    // fixed part to reach the next one.
    p += sizeof(inotify_event) + e->len;
  }
  // Exactly four events: the temporary file is created, written and renamed away, and the target
  // appears by that rename. A change event for "f.json" would mean it was written in place, and a
  // delete event would mean a moment without any file. Either would break the count or the
  // comparisons below.
  ASSERT_EQ(events.size(), 4u);
  const std::string temp = events[0].second;
  EXPECT_EQ(events[0].first, IN_CREATE);
  EXPECT_NE(temp, "f.json");
  EXPECT_EQ(events[1], std::make_pair(std::uint32_t{IN_MODIFY}, temp));
  EXPECT_EQ(events[2], std::make_pair(std::uint32_t{IN_MOVED_FROM}, temp));
  EXPECT_EQ(events[3], std::make_pair(std::uint32_t{IN_MOVED_TO}, std::string("f.json")));
  EXPECT_EQ(read_file(file), "new");
}

}  // namespace
}  // namespace qv::shell
