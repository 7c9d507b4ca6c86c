#include "shell/win32/notifications/balloon_text.h"

#include <optional>
#include <utility>

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

// Windows withdraws the balloon when its text is empty. A zero width space is text
// to it and draws nothing, so an empty body still shows as empty.
constexpr wchar_t kNothingShown = 0x200B;
constexpr wchar_t kEllipsis = 0x2026;
constexpr wchar_t kReplacement = 0xFFFD;

bool is_high_surrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

std::optional<std::wstring> field_text(const std::string& utf8) {
  std::optional<std::wstring> wide = widen(utf8);
  if (!wide) return std::nullopt;
  for (wchar_t& unit : *wide) {
    if (unit == L'\0') unit = kReplacement;
  }
  return wide;
}

// At most max units; a longer text ends in U+2026 after its last whole character.
std::wstring fit(std::wstring text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t keep = max - 1;
  if (keep > 0 && is_high_surrogate(text[keep - 1])) --keep;
  text.resize(keep);
  text += kEllipsis;
  return text;
}

}  // namespace

Result<BalloonText> balloon_text(const std::string& title, const std::string& body) {
  std::optional<std::wstring> wide_title = field_text(title);
  if (!wide_title) return fail("título del aviso no válido (UTF-8)");
  std::optional<std::wstring> wide_body = field_text(body);
  if (!wide_body) return fail("texto del aviso no válido (UTF-8)");
  BalloonText out;
  if (wide_title->size() <= kBalloonHeadingUnits) {
    out.heading = std::move(*wide_title);
    out.text = std::move(*wide_body);
  } else {
    out.text = std::move(*wide_title);
    if (!wide_body->empty()) out.text += L'\n' + *wide_body;
  }
  out.text = fit(std::move(out.text), kBalloonTextUnits);
  if (out.text.empty()) out.text = kNothingShown;
  return out;
}

}  // namespace qv::shell::win32
