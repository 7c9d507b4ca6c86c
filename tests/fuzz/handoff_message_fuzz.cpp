// The hand-off message from another process: any line decodes to a value or a
// failure, and what decodes encodes to one line that decodes to the same; any
// hand-off encodes to a line that decodes, as itself where its text is UTF-8.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "shell/handoff_message.h"
#include "utf8.h"

namespace {

using qv::fuzz::valid_utf8;
namespace shell = qv::shell;

bool all_utf8(const shell::Handoff& handoff) {
  for (const std::string& arg : handoff.args) {
    if (!valid_utf8(arg)) return false;
  }
  return valid_utf8(handoff.cwd) && valid_utf8(handoff.startup_id);
}

shell::Handoff decoded_line(const shell::Handoff& handoff) {
  const std::string line = shell::encode_handoff(handoff);
  QV_CHECK(line.find('\n') == std::string::npos);
  auto decoded = shell::decode_handoff(line);
  QV_CHECK(decoded.ok());
  QV_CHECK(all_utf8(decoded.value()));
  QV_CHECK(decoded.value().args.size() == handoff.args.size());
  return decoded.value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes as a line from another process.
  auto decoded = shell::decode_handoff(std::string_view(reinterpret_cast<const char*>(data), size));
  if (decoded) {
    QV_CHECK(all_utf8(decoded.value()));
    QV_CHECK(decoded_line(decoded.value()) == decoded.value());
  } else {
    QV_CHECK(decoded.error().starts_with("mensaje de traspaso: "));
  }

  // The same bytes as a hand-off of any text, as a second launch's arguments may be.
  FuzzedDataProvider input(data, size);
  shell::Handoff handoff;
  handoff.cwd = input.ConsumeRandomLengthString(256);
  handoff.startup_id = input.ConsumeRandomLengthString(64);
  while (input.remaining_bytes() > 0) handoff.args.push_back(input.ConsumeRandomLengthString(64));
  const shell::Handoff back = decoded_line(handoff);
  if (all_utf8(handoff)) QV_CHECK(back == handoff);
  return 0;
}
