// The payload writer: whatever a card holds, its JSON text and the two scripts
// around it read back as the same values (text that is not UTF-8 with U+FFFD in
// place), and a request's identity key reads back as its id.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.h"
#include "shell/call_text.h"
#include "toasts/alert_request.h"
#include "toasts/payload.h"
#include "toasts/toasts.h"
#include "utf8.h"

namespace {

using nlohmann::json;
using qv::fuzz::valid_utf8;
namespace shell = qv::shell;
namespace toasts = qv::toasts;

// The JSON text between a script's fixed beginning and end.
std::string_view inside(std::string_view script, std::string_view begin, std::string_view end) {
  QV_CHECK(script.starts_with(begin) && script.ends_with(end));
  return script.substr(begin.size(), script.size() - begin.size() - end.size());
}

void check_text(const json& written, const std::string& text) {
  QV_CHECK(written.is_string());
  const auto& read = written.get_ref<const std::string&>();
  if (valid_utf8(text)) {
    QV_CHECK(read == text);
  } else {
    QV_CHECK(valid_utf8(read));
  }
  QV_CHECK(json::parse(toasts::json_string(text)) == written);
}

void check_payload(const toasts::ToastPayload& payload) {
  const std::string text = toasts::payload_json(payload);
  QV_CHECK(json::accept(text));
  const json written = json::parse(text);
  QV_CHECK(written.is_object() && written.size() == 6);
  for (const char* member : {"kind", "name", "text", "color", "avatar", "count"}) {
    QV_CHECK(written.contains(member));
  }
  check_text(written["kind"], payload.kind);
  check_text(written["name"], payload.name);
  check_text(written["text"], payload.text);
  check_text(written["color"], payload.color);
  if (payload.avatar) {
    check_text(written["avatar"], *payload.avatar);
  } else {
    QV_CHECK(written["avatar"].is_null());
  }
  QV_CHECK(written["count"].is_number_unsigned() && written["count"] == payload.count);

  QV_CHECK(inside(toasts::data_script(payload), "window.__QV_TOAST__ = ", ";") == text);
  QV_CHECK(inside(toasts::update_script(payload), "window.qvUpdate && window.qvUpdate(", ")") ==
           text);
}

// A card from raw bytes: any text, any count.
toasts::ToastPayload raw_payload(FuzzedDataProvider& input) {
  toasts::ToastPayload payload;
  payload.kind = input.ConsumeRandomLengthString(16);
  payload.name = input.ConsumeRandomLengthString(256);
  payload.text = input.ConsumeRandomLengthString(1024);
  payload.color = input.ConsumeRandomLengthString(32);
  if (input.ConsumeBool()) payload.avatar = input.ConsumeRandomLengthString(2048);
  payload.count = input.ConsumeIntegral<std::uint32_t>();
  return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes as a card of any text and count.
  FuzzedDataProvider input(data, size);
  check_payload(raw_payload(input));

  // The same bytes as a page's call that makes a card.
  const shell::CallText read =
      shell::read_call_text(std::string_view(reinterpret_cast<const char*>(data), size));
  // The bridge refuses a call that nests too deep before any command sees it.
  if (read.too_deep || !read.too_deep_arg.empty()) return 0;
  if (!read.call.is_object()) return 0;
  auto args = read.call.find("args");
  if (args == read.call.end() || !args->is_object()) return 0;
  auto request = toasts::decode_alert(*args);
  if (!request) return 0;
  check_payload(request.value().payload);

  auto in = toasts::decode_alert_in((*args)["alert"]);
  QV_CHECK(in.ok());
  QV_CHECK(json::parse(request.value().key) == in.value().id);
  const std::string chat = toasts::open_chat_script(request.value().key);
  QV_CHECK(json::parse(inside(chat,
                              "window.QorvaDesktop && typeof window.QorvaDesktop.openChat "
                              "=== 'function' && window.QorvaDesktop.openChat(",
                              ")")) == in.value().id);
  return 0;
}
