#include "shell/win32/dpi_scale.h"

#include <cmath>

namespace qv::shell::win32 {

double scale_of_dpi(unsigned dpi) {
  return dpi > 0 ? static_cast<double>(dpi) / kBaseDpi : 1.0;
}

int physical_pixels(double dips, double scale) {
  return static_cast<int>(std::lround(dips * scale));
}

}  // namespace qv::shell::win32
