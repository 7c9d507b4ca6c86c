// A key press the engine reports by virtual-key code, as the program's Keystroke.
#pragma once

#include <optional>

#include "shell/keystroke.h"

namespace qv::shell::win32 {

struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool win = false;
};

// `typed` is what the key types on the user's layout without modifiers (0 for
// none); the keypad's keys count as the ones they type. None for a key that types
// nothing and has no name here (a lone modifier, say).
std::optional<Keystroke> keystroke_of(unsigned virtual_key, wchar_t typed, KeyModifiers mods);

}  // namespace qv::shell::win32
