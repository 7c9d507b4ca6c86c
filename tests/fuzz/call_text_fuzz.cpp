// The call text reader over whatever a page may send: lone surrogates replaced
// and nothing else touched, nesting bounded, and below the bound the value read
// is the one the text holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.h"
#include "json_depth.h"
#include "shell/call_text.h"

namespace {

using nlohmann::json;
using qv::fuzz::json_depth;
namespace shell = qv::shell;

// The call object and its argument object around an argument's value.
constexpr int kCallDepth = shell::kMaxValueDepth + 2;

// Whether the text's value nests deeper than the reader lets a call nest, or holds
// an argument (a member of the call's "args" object) deeper than a value may.
bool too_deep(const json& call) {
  if (json_depth(call) > kCallDepth) return true;
  if (!call.is_object()) return false;
  auto args = call.find("args");
  if (args == call.end() || !args->is_object()) return false;
  for (const json& value : *args) {
    if (json_depth(value) > shell::kMaxValueDepth) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string replaced = shell::replace_lone_surrogates(text);
  QV_CHECK(shell::replace_lone_surrogates(replaced) == replaced);
  if (text.find('\\') == std::string_view::npos) QV_CHECK(replaced == text);
  // JSON the parser takes holds no lone surrogate, so there is nothing to replace.
  // The parser ends the text at a NUL byte, as C strings end.
  const bool parses = json::accept(replaced);
  if (json::accept(text)) {
    const std::string_view read_part = text.substr(0, text.find('\0'));
    QV_CHECK(shell::replace_lone_surrogates(read_part) == read_part);
  }

  const shell::CallText read = shell::read_call_text(text);
  QV_CHECK(!read.call.is_discarded());
  QV_CHECK(json_depth(read.call) <= kCallDepth);
  if (!parses) {
    QV_CHECK(read.call.is_null());
    return 0;
  }
  const json full = json::parse(replaced);
  const bool flagged = read.too_deep || !read.too_deep_arg.empty();
  if (too_deep(full)) QV_CHECK(flagged);
  if (!flagged) QV_CHECK(read.call == full);
  return 0;
}
