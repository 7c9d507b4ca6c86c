// The unread report: a repeated count against a changed one, per call, with the
// heap allocations each makes. The repeated one should cost one atomic exchange.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app_settings.h"
#include "commands.h"
#include "support/fake_shell.h"
#include "tray.h"

namespace {
// The count is read on the thread that runs the measured body, so relaxed increments are enough.
// Allocations by other threads in that time would be counted as well.
std::atomic<std::size_t> allocations{0};
}  // namespace

// Replaces the global allocator for the whole program, so the allocations inside the command body
// are counted too. The memory comes from malloc, so both forms of delete must end in free.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc may return null for a size of zero, which would be taken for exhausted memory, so one
  // byte is asked for instead.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

struct Figures {
  double ns_per_call;
  double allocations_per_call;
};

// The figures include the loop and the call of body itself. calls must be above zero, since both
// totals are divided by it.
template <class F>
Figures measure(int calls, F&& body) {
  std::size_t before = allocations.load();
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) body(i);
  auto t1 = std::chrono::steady_clock::now();
  std::size_t after = allocations.load();
  return {std::chrono::duration<double, std::nano>(t1 - t0).count() / calls,
          static_cast<double>(after - before) / calls};
}

}  // namespace

int main() {
  using namespace qv;
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  test::FakeShell shell;
  shell.add_window("main");
  // Without a tray the unread command returns before any image work, and the changed figure would
  // mean nothing.
  if (!create_tray(shell, app)) return 1;
  auto state = std::make_shared<CommandState>();
  auto handler = make_command_handler(app, state);
  // Built once: the bridge's decoding of the page's message is not the command body.
  shell::Call repeated{"qv_unread", {{"count", 5}}, "main", [](Result<nlohmann::ordered_json>) {}};
  shell::Call changed_even{"qv_unread", {{"count", 6}}, "main", repeated.reply};
  shell::Call changed_odd{"qv_unread", {{"count", 7}}, "main", repeated.reply};
  // Moves the remembered count from 0 to 5, so the first timed repeat already finds it unchanged.
  handler(shell, repeated);

  constexpr int kRepeated = 2'000'000;
  constexpr int kChanged = 2'000;
  Figures same{}, change{};
  for (int round = 0; round < 3; ++round) {  // interleaved, best of three
    auto s = measure(kRepeated, [&](int) { handler(shell, repeated); });
    auto c = measure(kChanged, [&](int i) {
      // The counts go 6, 7, 6, 7, so each call differs from the one before, the first one from the
      // 5 left by the repeated run.
      handler(shell, i % 2 ? changed_odd : changed_even);
      shell.fake_tray()->calls.clear();
    });
    // The first round must be taken as it is: the zeroed figures would otherwise beat every real
    // time.
    if (round == 0 || s.ns_per_call < same.ns_per_call) same = s;
    if (round == 0 || c.ns_per_call < change.ns_per_call) change = c;
  }
  std::printf("unread report             ns/call   allocations/call\n");
  std::printf("  same count again       %8.1f   %8.2f\n", same.ns_per_call,
              same.allocations_per_call);
  std::printf("  changed count          %8.1f   %8.2f   (decodes the tray image, sets tooltip)\n",
              change.ns_per_call, change.allocations_per_call);
  std::printf("  ratio changed / same   %8.0f x\n", change.ns_per_call / same.ns_per_call);
  return 0;
}
