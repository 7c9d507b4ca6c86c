// The toast registry under many threads at once: show, close and click in any
// order, checked after every run. Built with ThreadSanitizer, which fails the run
// on any data race.
#include <atomic>
#include <cstdio>
#include <latch>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_toast_host.h"
#include "toasts/placement.h"
#include "toasts/toasts.h"

namespace {

using qv::test::FakeToastHost;
using qv::toasts::ToastPayload;
using qv::toasts::Toasts;
using qv::toasts::WorkArea;

// Each run makes 8 x 400 = 3200 calls on one registry.
constexpr int kThreads = 8;
constexpr int kOpsPerThread = 400;
constexpr int kRuns = 50;

// A plain int is enough: check is called only from the main thread, after the workers have been
// joined.
int failures = 0;

void check(bool ok, int run, const std::string& what) {
  if (ok) return;
  ++failures;
  std::fprintf(stderr, "run %d: %s\n", run, what.c_str());
}

// Cycles through five screens by run number, so 50 runs use each one ten times. The trailing
// numbers are how many cards fit.
std::optional<WorkArea> area_of_run(int run) {
  switch (run % 5) {
    case 0:
      return WorkArea{0, 0, 1920, 1040, 1.0};  // 8 cards
    case 1:
      return WorkArea{0, 0, 1920, 1032, 1.25};  // 6
    case 2:
      return WorkArea{1920, 24, 1280, 400, 1.0};  // 3, on a second monitor
    case 3:
      return WorkArea{0, 0, 800, 100, 1.0};  // 1
    default:
      return std::nullopt;  // 5
  }
}

// Runs the same random mix on all threads and returns once they have finished. About half of the
// calls show a toast, a quarter close one and a quarter click one.
void hammer(Toasts& toasts, FakeToastHost& host, int run) {
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The seed depends only on run and thread, so a rerun draws the same numbers; what still
      // varies is how the threads interleave, and with it the labels.
      std::mt19937 random(static_cast<unsigned>(run * 1000 + t));
      // Holds every thread until the last has started, so that the early ones do not finish their
      // work alone.
      start.arrive_and_wait();
      for (int i = 0; i < kOpsPerThread; ++i) {
        const unsigned pick = random() % 4;
        if (pick < 2) {
          const char* kind = random() % 3 ? "message" : "online";
          // Two kinds and six keys give twelve identities, more than the largest screen holds, so
          // both merges and evictions occur.
          const std::string key = std::to_string(random() % 6);
          (void)toasts.show_toast(host, kind, key,
                                  ToastPayload{kind, "N" + key, std::to_string(i), "", {}, 1});
        } else {
          // Mostly recent labels, sometimes ones long gone or never made.
          const auto seq = toasts.next_seq();
          const auto back = random() % 12;
          // With seq 10 and back 3 this is toast-6. With seq 2 and back 5 it is toast-2, a number
          // not yet taken when seq was read. The test also keeps the subtraction from wrapping
          // below zero.
          const std::string label = "toast-" + std::to_string(seq > back ? seq - 1 - back : seq);
          if (pick == 2) {
            (void)toasts.close_toast(host, label);
          } else {
            toasts.click(host, label);
          }
        }
      }
    });
  }
  // The threads use the latch and the arguments by reference, so they must end before this
  // returns.
  for (auto& thread : threads) thread.join();
}

void check_run(const Toasts& toasts, const FakeToastHost& host, int run) {
  const auto area = area_of_run(run);
  const auto entries = toasts.entries();
  check(!toasts.broken(), run, "the lock broke");
  // A number is taken immediately before each creation and kept even if that fails, so the two
  // counts must match exactly.
  check(toasts.next_seq() == host.create_attempts(), run,
        "next_seq " + std::to_string(toasts.next_seq()) + " but " +
            std::to_string(host.create_attempts()) + " creations attempted");
  check(entries.size() <= qv::toasts::max_cards(area), run,
        std::to_string(entries.size()) + " cards, more than fit");

  const auto created = host.created_labels();
  check(std::set<std::string>(created.begin(), created.end()).size() == created.size(), run,
        "a label was created twice");
  std::set<std::string> labels;
  std::set<std::pair<std::string, std::string>> identities;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    check(labels.insert(e.label).second, run, "label twice in the list: " + e.label);
    // A second toast of the same kind and key must merge or be dropped, never add a card, even
    // when two threads show it at once.
    check(identities.insert({e.kind, e.key}).second, run, "two cards for " + e.kind + " " + e.key);
    const auto place = host.place(e.label);
    // Without a work area restack moves nothing, so cards are expected to remain at this creation
    // position. Otherwise index i must sit exactly in slot i.
    FakeToastHost::Place expected{100, 100};
    if (area) {
      const auto p = qv::toasts::to_pixels(qv::toasts::slot_position(*area, i));
      expected = FakeToastHost::Place{p.x, p.y};
    }
    check(place == expected, run, e.label + " is not in slot " + std::to_string(i));
  }
  // Every live window is the main window or a card in the list.
  labels.insert("main");
  const auto live = host.live();
  // Equality catches both a window left behind without an entry and an entry whose window is gone.
  check(std::set<std::string>(live.begin(), live.end()) == labels, run, "windows and list differ");

  // Every click that found its card showed the main window and opened the chat.
  std::size_t shown = 0, opened = 0;
  for (const auto& line : host.log()) {
    shown += line == "show main";
    opened += line.rfind("evaluate main ", 0) == 0;
  }
  // The main window exists for the whole run, so each click that shows it must also deliver a
  // script to it.
  check(shown == opened, run,
        "main window shown " + std::to_string(shown) + " times, " + std::to_string(opened) +
            " chats opened");
}

// A host that throws once, somewhere in the middle, while threads keep calling.
void broken_run(int run) {
  FakeToastHost host{WorkArea{0, 0, 1920, 600, 1.0}};
  host.add_window("main");
  std::atomic<int> moves{0};
  host.before = [&moves](const std::string& op) {
    // fetch_add returns the old value, so the 201st move throws. Moves happen only in restack,
    // under the lock, so the exception lands inside a locked operation.
    if (op == "move" && moves.fetch_add(1) == 200) throw std::runtime_error("el anfitrión falló");
  };
  Toasts toasts;
  hammer(toasts, host, run);
  // Guards the checks that follow: with too few moves nothing would have been thrown.
  check(moves.load() > 200, run, "the fault was never reached");
  check(toasts.broken(), run, "the lock did not break");
  check(toasts.next_seq() == host.create_attempts(), run, "next_seq and creations differ");
  const auto seq = toasts.next_seq();
  check(!toasts.show_toast(host, "online", "x", ToastPayload{"online", "x", "", "", {}, 1}), run,
        "show_toast succeeded after the lock broke");
  // The refusal must come before a number is taken, so the counter stays still.
  check(toasts.next_seq() == seq, run, "a label number was taken after the lock broke");
}

}  // namespace

int main() {
  for (int run = 0; run < kRuns; ++run) {
    FakeToastHost host{area_of_run(run)};
    host.add_window("main");
    host.fail_create = "no se pudo crear la ventana";
    // Some creations fail on purpose, so the checks also cover numbers used up without a card.
    host.fail_create_every = 7;
    Toasts toasts;
    hammer(toasts, host, run);
    check_run(toasts, host, run);
  }
  // Runs last with its own host and registry, because a broken registry refuses all later work.
  broken_run(kRuns);
  if (failures) {
    std::fprintf(stderr, "%d invariant failures\n", failures);
    return 1;
  }
  std::printf("%d runs of %d threads x %d operations: invariants hold\n", kRuns, kThreads,
              kOpsPerThread);
  return 0;
}
