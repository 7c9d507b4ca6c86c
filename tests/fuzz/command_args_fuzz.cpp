// The argument accessors over the arguments of a call as the bridge reads it: each
// present key gives its value or the bridge's mismatch text, an absent one the
// missing-key text, and every failure text is valid UTF-8 for the JSON reply.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.h"
#include "shell/args.h"
#include "shell/call_text.h"
#include "utf8.h"

namespace {

using nlohmann::json;
using qv::fuzz::valid_utf8;
namespace shell = qv::shell;

std::string prefix(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

template <class T>
void check_failure(const qv::Result<T>& result, std::string_view key, std::string_view command) {
  QV_CHECK(!result);
  QV_CHECK(result.error().starts_with(prefix(key, command)));
  QV_CHECK(valid_utf8(result.error()));
}

bool fits_u32(const json& value) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= kMax;
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    return n >= 0 && static_cast<std::uint64_t>(n) <= kMax;
  }
  return false;
}

void check_present(const json& args, const std::string& key, const json& value,
                   std::string_view command) {
  const std::string described = shell::describe_value(value);
  QV_CHECK(!described.empty() && valid_utf8(described));

  auto text = shell::arg_string(args, key, command);
  QV_CHECK(text.ok() == value.is_string());
  if (text) {
    QV_CHECK(text.value() == value.get_ref<const std::string&>());
  } else {
    check_failure(text, key, command);
  }

  auto flag = shell::arg_bool(args, key, command);
  QV_CHECK(flag.ok() == value.is_boolean());
  if (flag) {
    QV_CHECK(flag.value() == value.get<bool>());
  } else {
    check_failure(flag, key, command);
  }

  auto number = shell::arg_u32(args, key, command);
  QV_CHECK(number.ok() == fits_u32(value));
  if (number) {
    QV_CHECK(json(number.value()) == value);
  } else {
    check_failure(number, key, command);
  }

  auto any = shell::arg_value(args, key, command);
  QV_CHECK(any.ok());
  QV_CHECK(any.value() == value);
}

void check_absent(const json& args, const std::string& key, std::string_view command) {
  const std::string missing = shell::missing_key_text(key, command);
  QV_CHECK(missing.starts_with(prefix(key, command)));
  auto text = shell::arg_string(args, key, command);
  auto flag = shell::arg_bool(args, key, command);
  auto number = shell::arg_u32(args, key, command);
  auto any = shell::arg_value(args, key, command);
  QV_CHECK(!text && text.error() == missing);
  QV_CHECK(!flag && flag.error() == missing);
  QV_CHECK(!number && number.error() == missing);
  QV_CHECK(!any && any.error() == missing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const shell::CallText read =
      shell::read_call_text(std::string_view(reinterpret_cast<const char*>(data), size));
  // The bridge refuses a call that nests too deep before any command sees it.
  if (read.too_deep || !read.too_deep_arg.empty()) return 0;
  if (!read.call.is_object()) return 0;
  std::string command = "qv_command";
  if (auto cmd = read.call.find("cmd"); cmd != read.call.end() && cmd->is_string()) {
    command = cmd->get<std::string>();
  }
  // Whatever "args" holds is handed to the accessors; anything but an object
  // counts as no arguments.
  const json args = read.call.value("args", json());
  if (!args.is_object()) {
    check_absent(args, "alert", command);
    return 0;
  }
  for (const auto& [key, value] : args.items()) check_present(args, key, value, command);
  // A name next to each present one: a prefix or extension of it is another key.
  for (const auto& [key, value] : args.items()) {
    for (const std::string& other : {key + "_", key.substr(0, key.size() / 2)}) {
      if (!args.contains(other)) check_absent(args, other, command);
    }
  }
  return 0;
}
