#pragma once

#include <cstdint>

namespace qv::shell {

// Physical pixels throughout.
struct Rect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Device-independent pixels.
struct Point {
  double x = 0;
  double y = 0;
};

struct Monitor {
  Rect bounds;     // physical pixels
  Rect work_area;  // physical pixels
  double scale = 1.0;
  bool primary = false;
};

}  // namespace qv::shell
