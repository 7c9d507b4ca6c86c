/*
 * Names a key from its virtual-key code where one of the ranges matches, and from the typed
 * character only when none does.
 */
#include "shell/win32/webview/key_names.h"

#include <windows.h>

#include <string>

namespace qv::shell::win32 {

std::optional<Keystroke> keystroke_of(unsigned virtual_key, wchar_t typed, KeyModifiers mods) {
  Keystroke key;
  key.ctrl = mods.ctrl;
  key.shift = mods.shift;
  key.alt = mods.alt;
  key.super = mods.win;
  // The function key codes are consecutive: VK_F5 is 4 past VK_F1, and the 1 added makes it "F5".
  if (virtual_key >= VK_F1 && virtual_key <= VK_F24) {
    key.key = "F" + std::to_string(virtual_key - VK_F1 + 1);
  } else if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) {
    key.key = std::string(1, static_cast<char>('0' + (virtual_key - VK_NUMPAD0)));
  } else if (virtual_key == VK_ADD) {
    key.key = "+";
  } else if (virtual_key == VK_SUBTRACT) {
    key.key = "-";
  } else if (virtual_key >= 'A' && virtual_key <= 'Z') {
    // Letters go by code, so a layout that types no Latin letter still gives one, in lower case.
    key.key = std::string(1, static_cast<char>(virtual_key - 'A' + 'a'));
  } else if (virtual_key >= '0' && virtual_key <= '9') {
    key.key = std::string(1, static_cast<char>(virtual_key));
  } else if (typed > 0x20 && typed < 0x7f) {
    // Printable ASCII without the space; capitals are lowered as above.
    char c = static_cast<char>(typed);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    key.key = std::string(1, c);
  } else {
    return std::nullopt;
  }
  return key;
}

}  // namespace qv::shell::win32
