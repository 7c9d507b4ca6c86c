// The document a toast notification is made from: the system's generic template
// with the title and the body as its two lines of text.
#pragma once

#include <string>

#include "shell/result.h"

namespace qv::shell::win32 {

// <toast><visual><binding template="ToastGeneric"><text>TITLE</text><text>BODY</text>
// </binding></visual></toast>, both text elements always there, in that order, an
// empty text as an empty element. The texts go in whole (the caller shortens them)
// and escaped; a character XML cannot hold at all reads as U+FFFD. UTF-8 in; out
// UTF-16 code units, one per wchar_t, as the Windows API takes them. A failure for
// a text that is not UTF-8.
Result<std::wstring> toast_xml(const std::string& title, const std::string& body);

}  // namespace qv::shell::win32
