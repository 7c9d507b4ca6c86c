// The built program under Wine against the stand-in runtime: a stored window
// geometry is what the main window starts with (its real rectangle, the web view's
// bounds), and what the quit from the tray stores again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "shell/app_data_dir.h"
#include "shell/window_state.h"
#include "support/program_on_fake_runtime.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

// A stored record of the main window, and whether the window is closed to the tray
// (as the title bar's close button does) before the quit.
struct Stored {
  const char* name;
  WindowRecord record;
  bool closed_to_tray;
};

void PrintTo(const Stored& stored, std::ostream* out) {
  *out << stored.name;
}

class ProgramGeometry : public test::ProgramOnFakeRuntime,
                        public testing::WithParamInterface<Stored> {
 protected:
  // The web view's last bounds as the program gave them to the runtime.
  std::optional<RECT> last_bounds() const {
    const std::string call = R"({"call":"Controller.put_Bounds","bounds":[)";
    std::optional<RECT> out;
    for (const auto& line : lines()) {
      auto at = line.find(call);
      if (at == std::string::npos) continue;
      std::istringstream in(line.substr(at + call.size()));
      RECT r{};
      char comma = 0;
      if (in >> r.left >> comma >> r.top >> comma >> r.right >> comma >> r.bottom) out = r;
    }
    return out;
  }

  // The web view fills the window's client area.
  void expect_view_fills(const RECT& client) const {
    auto bounds = last_bounds();
    ASSERT_TRUE(bounds.has_value()) << "the web view was given no bounds";
    EXPECT_EQ(bounds->left, 0);
    EXPECT_EQ(bounds->top, 0);
    EXPECT_EQ(bounds->right, client.right);
    EXPECT_EQ(bounds->bottom, client.bottom);
  }

  // The window's outer top-left and inner size, and the web view's bounds.
  void expect_shown_at(HWND window, std::int64_t x, std::int64_t y, std::uint32_t width,
                       std::uint32_t height) const {
    RECT outer{};
    RECT client{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(outer.left, x);
    EXPECT_EQ(outer.top, y);
    EXPECT_EQ(client.right, static_cast<LONG>(width));
    EXPECT_EQ(client.bottom, static_cast<LONG>(height));
    expect_view_fills(client);
  }
};

std::optional<WindowRecord> main_record(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto records = window_records_from_json(text);
  if (!records) return std::nullopt;
  for (const auto& [label, record] : records.value()) {
    if (label == "main") return record;
  }
  return std::nullopt;
}

const Stored kStored[] = {
    {"Normal", {600, 640, 130, 90, 40, 30, false, true, true, false}, false},
    {"Maximised", {520, 610, -4, -4, 210, 70, true, true, true, false}, false},
    {"MaximisedClosedToTheTray", {520, 610, -4, -4, 210, 70, true, true, true, false}, true},
};

TEST_P(ProgramGeometry, IsAppliedAtStartAndStoredAgainAtTheQuit) {
  const Stored& c = GetParam();
  // Wine takes a window out of maximised at once when no window manager keeps it so.
  if (c.record.maximized && std::getenv("QV_WINDOW_MANAGER") == nullptr) {
    GTEST_SKIP() << "needs tests/win32/with-window-manager.sh to stay maximised";
  }
  auto data = app_data_dir_for("com.mirtalo.messenger");
  ASSERT_TRUE(data.has_value());
  const fs::path file = *data / ".window-state.json";
  fs::create_directories(*data);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << window_records_to_json({{"main", c.record}});

  ASSERT_TRUE(start());
  const std::string reply = R"({"call":"PostWebMessageAsString")";
  ASSERT_TRUE(wait_for([&] { return count(reply) >= 1; })) << "the page was not answered";
  HWND main = window_of(L"QorvaWebViewWindow");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(IsWindowVisible(main));

  const auto x = c.record.maximized ? c.record.prev_x : c.record.x;
  const auto y = c.record.maximized ? c.record.prev_y : c.record.y;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ASSERT_TRUE(GetWindowPlacement(main, &placement));
  if (c.record.maximized) {
    EXPECT_EQ(static_cast<UINT>(SW_SHOWMAXIMIZED), placement.showCmd);
    ASSERT_TRUE(IsZoomed(main));
    RECT client{};
    ASSERT_TRUE(GetClientRect(main, &client));
    EXPECT_GT(client.right, static_cast<LONG>(c.record.width));
    EXPECT_GT(client.bottom, static_cast<LONG>(c.record.height));
    expect_view_fills(client);
    // Wine tells another process no restored rectangle, and a restore and maximise
    // from here races the window manager: the quit's record below holds it.
  } else {
    EXPECT_EQ(static_cast<UINT>(SW_SHOWNORMAL), placement.showCmd);
    expect_shown_at(main, x, y, c.record.width, c.record.height);
  }

  // The same thread reads both windows' messages, in the order they were posted.
  if (c.closed_to_tray) PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_NO_FATAL_FAILURE(quit_from_tray());
  auto code = exit_code();
  ASSERT_TRUE(code.has_value()) << "the program did not end";
  EXPECT_EQ(0u, *code);

  // A maximised window keeps its restored rectangle; where it sits maximised is
  // the window manager's.
  auto after = main_record(file);
  ASSERT_TRUE(after.has_value()) << "the file holds no record of the main window";
  WindowRecord expected = c.record;
  if (c.record.maximized) {
    expected.x = after->x;
    expected.y = after->y;
  }
  EXPECT_EQ(window_records_to_json({{"main", *after}}),
            window_records_to_json({{"main", expected}}));
}

INSTANTIATE_TEST_SUITE_P(Records, ProgramGeometry, testing::ValuesIn(kStored),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::shell::win32
