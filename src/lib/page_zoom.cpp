/*
 * Steps the zoom level through a fixed table and keeps it in a small text file. Storing writes the
 * text from zoom_text, and loading passes the file through parse_zoom, so a damaged or
 * out-of-range level falls back to the default.
 */
#include "page_zoom.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "shell/atomic_file.h"

namespace qv {
namespace {

// The steps browsers have made familiar.
constexpr std::array<double, 13> kSteps = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                           1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
// Levels closer than this are the same step (a stored 1.1 reads back as 1.1000000000000001).
constexpr double kSame = 1e-6;
// A stored level is a short number; anything longer is not one.
constexpr std::size_t kMaxFileBytes = 64;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Works from levels between steps too: 1.05 goes to 1.1, and 1.1 goes to 1.25. At 3.0 no step is
// larger, so the maximum is returned.
double zoom_in(double level) {
  for (double step : kSteps) {
    if (step > level + kSame) return step;
  }
  return kMaxZoom;
}

// Searches from the largest step down, so the first match is the nearest one below: 1.2 goes to
// 1.1, and 0.5 stays.
double zoom_out(double level) {
  for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
    if (*it < level - kSame) return *it;
  }
  return kMinZoom;
}

std::optional<double> parse_zoom(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  double level = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
  // The number must fill the whole text, so "1.25x" is refused, and so is an empty text.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars also reads "nan", which would pass both range comparisons, so the finite check is
  // needed.
  if (!std::isfinite(level) || level < kMinZoom || level > kMaxZoom) return std::nullopt;
  return level;
}

std::string zoom_text(double level) {
  char buffer[32];
  // Gives the shortest text that reads back as the same value, such as "1.25".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, level);
  if (error != std::errc()) return "1\n";
  return std::string(buffer, end) + "\n";
}

double load_zoom(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir) return kDefaultZoom;
  std::ifstream in(*data_dir / kZoomFile, std::ios::binary);
  if (!in) return kDefaultZoom;
  // One byte more than the limit is read, so a file that is too long shows itself instead of being
  // cut to something that might parse.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) return kDefaultZoom;
  return parse_zoom(text).value_or(kDefaultZoom);
}

Result<void> store_zoom(const std::optional<std::filesystem::path>& data_dir, double level) {
  if (!data_dir) return fail("no hay carpeta de datos para guardar el zoom");
  std::error_code ec;
  std::filesystem::create_directories(*data_dir, ec);
  if (ec) return fail("no se pudo crear " + data_dir->string() + ": " + ec.message());
  return shell::write_file_atomically(*data_dir / kZoomFile, zoom_text(level));
}

}  // namespace qv
