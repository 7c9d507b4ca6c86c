// What a tray balloon shows of a notification, within the fixed fields of
// NOTIFYICONDATAW: a heading (szInfoTitle) and a text (szInfo).
#pragma once

#include <cstddef>
#include <string>

#include "shell/result.h"

namespace qv::shell::win32 {

// The fields less their terminating zero, in UTF-16 units.
inline constexpr std::size_t kBalloonHeadingUnits = 63;
inline constexpr std::size_t kBalloonTextUnits = 255;

struct BalloonText {
  std::wstring heading;
  std::wstring text;
};

// A title that fits is the heading. A longer one (an 80-character title need not
// fit) is the text's first line instead, whole, under an empty heading, with the
// body below it: the balloon shows the title in full rather than cut. A text still
// too long keeps what fits, up to a whole character, and ends in U+2026. An empty
// title stays empty; an empty body shows as nothing (it is never replaced by the
// title). A NUL reads as U+FFFD: it would end the field early. A failure for a text
// that is not UTF-8.
Result<BalloonText> balloon_text(const std::string& title, const std::string& body);

}  // namespace qv::shell::win32
