// The toast request of qv_alert from the arguments of a call as the bridge reads
// it: either a failure text or a request whose texts are cleaned (trimmed, within
// their limits, cleaning them again changes nothing) and whose avatar passes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.h"
#include "shell/call_text.h"
#include "toasts/alert_request.h"
#include "utf8.h"

namespace {

using nlohmann::json;
using qv::fuzz::code_points;
using qv::fuzz::valid_utf8;
namespace shell = qv::shell;
namespace toasts = qv::toasts;

char32_t first_point(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return lead;
  std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t point = lead & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) point = (point << 6) | (text[k] & 0x3F);
  return point;
}

char32_t last_point(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return first_point(text.substr(start));
}

void check_cleaned(const std::string& text, std::size_t limit) {
  QV_CHECK(valid_utf8(text));
  QV_CHECK(code_points(text) <= limit);
  QV_CHECK(toasts::clean(text, limit) == text);
  if (text.empty()) return;
  QV_CHECK(!toasts::is_white_space(first_point(text)));
  QV_CHECK(!toasts::is_white_space(last_point(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const shell::CallText read =
      shell::read_call_text(std::string_view(reinterpret_cast<const char*>(data), size));
  // The bridge refuses a call that nests too deep before any command sees it.
  if (read.too_deep || !read.too_deep_arg.empty()) return 0;
  json args = json::object();
  if (read.call.is_object()) {
    if (auto a = read.call.find("args"); a != read.call.end() && a->is_object()) args = *a;
  }

  auto request = toasts::decode_alert(args);
  if (!request) {
    const std::string& error = request.error();
    QV_CHECK(valid_utf8(error));
    QV_CHECK(error == toasts::kUnknownKind ||
             error.starts_with("invalid args `alert` for command `qv_alert`: "));
    // The kind is looked at only once the request itself reads.
    if (error == toasts::kUnknownKind) QV_CHECK(toasts::decode_alert_in(args["alert"]).ok());
    return 0;
  }
  const toasts::ToastRequest& r = request.value();
  QV_CHECK(r.kind == "online" || r.kind == "message");
  QV_CHECK(r.payload.kind == r.kind);
  QV_CHECK(r.payload.count == 1);
  QV_CHECK(json::accept(r.key));
  check_cleaned(r.payload.name, toasts::kNameLimit);
  check_cleaned(r.payload.text, toasts::kTextLimit);
  check_cleaned(r.payload.color, toasts::kColorLimit);
  if (r.payload.avatar) QV_CHECK(toasts::avatar_passes(*r.payload.avatar));

  // The request read on its own agrees with what became of it.
  auto in = toasts::decode_alert_in(args["alert"]);
  QV_CHECK(in.ok());
  QV_CHECK(in.value().kind == r.kind);
  QV_CHECK(json::parse(r.key) == in.value().id);
  QV_CHECK(toasts::clean(in.value().name, toasts::kNameLimit) == r.payload.name);
  QV_CHECK(r.payload.avatar.has_value() ==
           (in.value().avatar && toasts::avatar_passes(*in.value().avatar)));
  return 0;
}
