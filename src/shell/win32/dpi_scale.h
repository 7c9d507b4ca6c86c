// A monitor's DPI as a scale factor, and device-independent sizes in physical
// pixels at that scale.
#pragma once

namespace qv::shell::win32 {

// The system's reference DPI, scale 1.
inline constexpr unsigned kBaseDpi = 96;

// 1 for an unknown DPI (0).
double scale_of_dpi(unsigned dpi);

// Whole physical pixels, halves away from zero.
int physical_pixels(double dips, double scale);

}  // namespace qv::shell::win32
