/*
 * Tables of JSON argument texts pin how the argument decoders turn one key of a command's
 * arguments into a typed value or a failure text. Each table goes through one shared checker,
 * which parses the text, hands it to the decoder with the key and the command, and compares either
 * the value or the whole error string. Rows hold only what follows the fixed prefix, so the last
 * test spells out complete texts that don't depend on how the checker assembles them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/args.h"

namespace qv::shell {
namespace {

using nlohmann::json;

// An expected outcome: a value, or the detail after the argument failure prefix.
template <class T>
struct Case {
  std::string args;  // JSON text
  // Empty means that the decoder must fail. 0, false, an empty string and JSON null are still
  // expected successes, because the checker asks whether the optional holds something, not what it
  // holds.
  std::optional<T> value;
  // Read only when no value is expected. Left empty, it stands for the missing-key text, which the
  // checker builds from the key and the command.
  std::string detail;
};

// Decode is a template parameter so that decoders with different result types fit; the result only
// has to test as a bool and offer value() and error().
template <class T, class Decode>
void check(const std::vector<Case<T>>& cases, Decode decode, const std::string& key,
           const std::string& command) {
  const std::string prefix = "invalid args `" + key + "` for command `" + command + "`: ";
  const std::string missing = "command " + command + " missing required key " + key;
  for (const Case<T>& c : cases) {
    // Names the argument text in a failure, since the rows share the assertions below.
    SCOPED_TRACE(c.args);
    auto result = decode(json::parse(c.args), key, command);
    if (c.value) {
      // ASSERT_ returns from this function, so a row with the wrong outcome also ends the rows
      // after it. The error is read only when the assertion fails, which is when there is one.
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result.value(), *c.value);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), prefix + (c.detail.empty() ? missing : c.detail));
    }
  }
}

// The edges are 0 and 4294967295. An integer outside them is an invalid value, while another JSON
// type is an invalid type, and a float is refused even when it is whole: 1e0 is shown as 1.0.
// Arguments that are no object count as a missing key.
TEST(Args, UnsignedCount) {
  const std::vector<Case<std::uint32_t>> cases = {
      {R"({"count": 0})", 0u, ""},
      {R"({"count": 4294967295})", 4294967295u, ""},
      {R"({"count": 7, "other": "ignored"})", 7u, ""},
      {R"({"count": -0})", 0u, ""},
      {R"({"count": -1})", std::nullopt, "invalid value: integer -1, expected u32"},
      {R"({"count": -9223372036854775808})", std::nullopt,
       "invalid value: integer -9223372036854775808, expected u32"},
      {R"({"count": 4294967296})", std::nullopt, "invalid value: integer 4294967296, expected u32"},
      {R"({"count": 18446744073709551615})", std::nullopt,
       "invalid value: integer 18446744073709551615, expected u32"},
      {R"({"count": 2.5})", std::nullopt, "invalid type: floating point 2.5, expected u32"},
      {R"({"count": 1.0})", std::nullopt, "invalid type: floating point 1.0, expected u32"},
      {R"({"count": 1e0})", std::nullopt, "invalid type: floating point 1.0, expected u32"},
      {R"({"count": "3"})", std::nullopt, R"(invalid type: string "3", expected u32)"},
      {R"({"count": true})", std::nullopt, "invalid type: boolean true, expected u32"},
      {R"({"count": null})", std::nullopt, "invalid type: null, expected u32"},
      {R"({"count": [1]})", std::nullopt, "invalid type: sequence, expected u32"},
      {R"({"count": {"n": 1}})", std::nullopt, "invalid type: map, expected u32"},
      {R"({"Count": 1})", std::nullopt, ""},
      {R"({})", std::nullopt, ""},
      {R"(null)", std::nullopt, ""},
      {R"([1])", std::nullopt, ""},
      {R"("count")", std::nullopt, ""},
  };
  check(cases, arg_u32, "count", "qv_unread");
}

// Nothing is converted: the string "true" and the integers 1 and 0 are refused, not read as truth
// values.
TEST(Args, Boolean) {
  const std::vector<Case<bool>> cases = {
      {R"({"enabled": true})", true, ""},
      {R"({"enabled": false})", false, ""},
      {R"({"enabled": "true"})", std::nullopt,
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"enabled": 1})", std::nullopt, "invalid type: integer 1, expected a boolean"},
      {R"({"enabled": 0})", std::nullopt, "invalid type: integer 0, expected a boolean"},
      {R"({"enabled": null})", std::nullopt, "invalid type: null, expected a boolean"},
      {R"({"enabled": []})", std::nullopt, "invalid type: sequence, expected a boolean"},
      {R"({})", std::nullopt, ""},
  };
  check(cases, arg_bool, "enabled", "qv_set_autostart");
}

TEST(Args, String) {
  // Eight letters more than the 32 characters that a mismatch shows.
  const std::string long_text(40, 'a');
  std::string accents;
  // 33 characters of two bytes each, one over the limit. The expected cut keeps 32 of them, which
  // is 64 bytes, so a limit counted in bytes would fail here.
  for (int i = 0; i < 33; ++i) accents += "\u00e9";
  const std::string accents_cut = accents.substr(0, 64) + "\u2026";
  const std::vector<Case<std::string>> cases = {
      {R"({"title": "Hola"})", "Hola", ""},
      {R"({"title": ""})", "", ""},
      {R"({"title": null})", std::nullopt, "invalid type: null, expected a string"},
      {R"({"title": 5})", std::nullopt, "invalid type: integer 5, expected a string"},
      {R"({"title": -2.25})", std::nullopt,
       "invalid type: floating point -2.25, expected a string"},
      {R"({"title": false})", std::nullopt, "invalid type: boolean false, expected a string"},
      {R"({"title": {"a": 1}})", std::nullopt, "invalid type: map, expected a string"},
      {R"({"title": ["a"]})", std::nullopt, "invalid type: sequence, expected a string"},
      {R"({"body": "x"})", std::nullopt, ""},
  };
  check(cases, arg_string, "title", "qv_notify");

  // Only the key's own value is checked; a string shown in a mismatch is quoted and cut.
  const std::vector<Case<bool>> shown = {
      {R"({"enabled": "a\"b"})", std::nullopt,
       R"(invalid type: string "a\"b", expected a boolean)"},
      {R"({"enabled": ")" + long_text + R"("})", std::nullopt,
       "invalid type: string \"" + std::string(32, 'a') + "\u2026\", expected a boolean"},
      {R"({"enabled": ")" + accents + R"("})", std::nullopt,
       "invalid type: string \"" + accents_cut + "\", expected a boolean"},
  };
  // The boolean decoder provokes the mismatch, since the string decoder would accept these texts.
  check(shown, arg_bool, "enabled", "qv_set_autostart");
}

// A null under the key is a value here, though the typed decoders refuse it; an absent key still
// fails.
TEST(Args, AnyValue) {
  const std::vector<Case<json>> cases = {
      {R"({"alert": {"kind": "online"}})", json{{"kind", "online"}}, ""},
      {R"({"alert": null})", json(nullptr), ""},
      {R"({"alert": [1, 2]})", json{1, 2}, ""},
      {R"({})", std::nullopt, ""},
      {R"([{"alert": 1}])", std::nullopt, ""},
  };
  check(cases, arg_value, "alert", "qv_alert");
}

TEST(Args, FullFailureTexts) {
  // A braced list of pairs that start with a string becomes an object in nlohmann::json, so this
  // is {"title": "t"}.
  auto body = arg_string(json{{"title", "t"}}, "body", "qv_notify");
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(),
            "invalid args `body` for command `qv_notify`: command qv_notify missing required key "
            "body");
  auto count = arg_u32(json::parse(R"({"count": -1})"), "count", "qv_unread");
  ASSERT_FALSE(count);
  EXPECT_EQ(
      count.error(),
      "invalid args `count` for command `qv_unread`: invalid value: integer -1, expected u32");
  auto enabled = arg_bool(json{{"enabled", "yes"}}, "enabled", "qv_set_autostart");
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error(),
            "invalid args `enabled` for command `qv_set_autostart`: invalid type: string \"yes\", "
            "expected a boolean");
  EXPECT_EQ(mismatch_text("url", "qv_open_external", "detail"),
            "invalid args `url` for command `qv_open_external`: detail");
}

}  // namespace
}  // namespace qv::shell
