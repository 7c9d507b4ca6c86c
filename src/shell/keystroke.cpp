/*
 * Writes the modifiers in one fixed order, so equal keystrokes always give the same text.
 */
#include "shell/keystroke.h"

namespace qv::shell {

std::string describe(const Keystroke& key) {
  std::string out;
  if (key.ctrl) out += "ctrl+";
  if (key.alt) out += "alt+";
  if (key.shift) out += "shift+";
  if (key.super) out += "super+";
  return out + key.key;
}

}  // namespace qv::shell
