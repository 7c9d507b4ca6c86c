// The main window's zoom: the steps the keyboard goes through and the small file
// in the data folder that keeps the level between runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace qv {

inline constexpr const char* kZoomFile = "page-zoom";
inline constexpr double kDefaultZoom = 1.0;
inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 3.0;

// The next step up or down from any level, within kMinZoom..kMaxZoom.
double zoom_in(double level);
double zoom_out(double level);

// The file holds the level as a plain number ("1.25"), white space around it
// allowed; anything else, or a level out of range, is none.
std::optional<double> parse_zoom(std::string_view text);
std::string zoom_text(double level);

// The stored level, or kDefaultZoom when there is none or it cannot be read.
double load_zoom(const std::optional<std::filesystem::path>& data_dir);
// Written atomically: a crash leaves the old level or the new one.
Result<void> store_zoom(const std::optional<std::filesystem::path>& data_dir, double level);

}  // namespace qv
