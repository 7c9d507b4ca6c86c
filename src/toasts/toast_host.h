// What the toast registry needs of the windows: the work area and the card
// windows by label. The shell-backed host carries each operation out on the UI
// thread; a worker thread calling it waits for the result.
#pragma once

#include <optional>
#include <string>

#include "shell/result.h"
#include "toasts/points.h"

namespace qv::toasts {

// Physical pixels, with the monitor's scale factor.
struct WorkArea {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 1.0;
};

struct CardWindow {
  std::string label;
  DipPoint at;              // position at creation
  std::string data_script;  // "window.__QV_TOAST__ = ...;"
};

class ToastHost {
 public:
  virtual ~ToastHost() = default;
  // The monitor of the main window, else the primary one; looked up afresh each call.
  virtual std::optional<WorkArea> work_area() = 0;
  virtual Result<void> create_card(const CardWindow& card) = 0;
  virtual bool exists(const std::string& label) = 0;
  // Closes at once, without a close request. Failures are ignored.
  virtual void destroy(const std::string& label) = 0;
  virtual void move(const std::string& label, PixelPoint to) = 0;
  // Delivers a script to a window's page; nothing comes back. The main window's page
  // gets it only while it is one of the web application's own.
  virtual void evaluate(const std::string& label, const std::string& script) = 0;
  virtual void show_main_window() = 0;
};

}  // namespace qv::toasts
