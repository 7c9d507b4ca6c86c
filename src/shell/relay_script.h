// The script of the world a page's calls are relayed from: the relay's part that is
// the same for every engine, then the engine's own relay, which uses it.
#pragma once

#include <string>
#include <string_view>

namespace qv::shell {

// Both in one function, so that what the common part declares is the engine relay's
// and never a global of the world it runs in (the page's own, on some engines).
std::string relay_script(std::string_view common, std::string_view engine_relay);

}  // namespace qv::shell
