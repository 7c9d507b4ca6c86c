#include "shell/win32/webview/document_script.h"

#include "shell/call_text.h"

namespace qv::shell::win32 {

std::string document_script(std::string_view page_api, std::string_view relay,
                            std::string_view page_script) {
  const std::string relay_text = with_call_limit(relay);
  std::string out = "(function () {\nif (window !== window.top) return;\n";
  for (std::string_view part : {page_api, std::string_view(relay_text), page_script}) {
    if (part.empty()) continue;
    out += part;
    // A part that ends in a line comment or without its semicolon stays whole.
    out += "\n;\n";
  }
  out += "})();\n";
  return out;
}

}  // namespace qv::shell::win32
