// A failure text that gives the system's reason for an errno value, written one way.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace qv::shell {

// "what: <the system's text for err>".
inline std::string error_text(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

}  // namespace qv::shell
