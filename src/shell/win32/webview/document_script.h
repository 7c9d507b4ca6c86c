// The one script each window adds at document creation. This engine runs such
// scripts in every frame, so the whole of it does nothing outside the top frame.
#pragma once

#include <string>
#include <string_view>

namespace qv::shell::win32 {

// The page interface, this engine's relay (its size limit filled in) and the
// window's own page script, in that order, inert in any frame but the top one.
std::string document_script(std::string_view page_api, std::string_view relay,
                            std::string_view page_script);

}  // namespace qv::shell::win32
