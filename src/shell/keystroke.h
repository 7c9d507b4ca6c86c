// A key press as the program sees it, whatever the toolkit.
#pragma once

#include <string>

namespace qv::shell {

struct Keystroke {
  // What the key types, in lower case ("q", "+", "0"), or its name ("F5"); the
  // keypad's keys count as the ones they type.
  std::string key;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

// "ctrl+shift++", "F5": for logs and the test channel.
std::string describe(const Keystroke& key);

}  // namespace qv::shell
