// Where a frame of a window may go. The web pages, the program's own, an empty
// page, and inside a frame the documents that a page makes itself; every other
// scheme would hand the navigation to whatever program the system registered for
// it, out of reach of the link opener's rules.
#pragma once

#include <string_view>

namespace qv::shell {

enum class FrameKind { Main, Inner };

bool may_navigate(std::string_view url, FrameKind frame);

}  // namespace qv::shell
