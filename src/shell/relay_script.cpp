#include "shell/relay_script.h"

namespace qv::shell {

std::string relay_script(std::string_view common, std::string_view engine_relay) {
  std::string out = "(() => {\n\"use strict\";\n";
  for (std::string_view part : {common, engine_relay}) {
    out += part;
    // A part that ends in a line comment or without its semicolon stays whole.
    out += "\n;\n";
  }
  out += "})();\n";
  return out;
}

}  // namespace qv::shell
