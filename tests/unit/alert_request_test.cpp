/*
 * Fixes how the arguments of the qv_alert command become a kind, a key and a payload for a toast,
 * or a failure text. JSON arguments go through decode_alert, and the result is compared field by
 * field or as serialised text. The steps behind it are also tried alone: decode_alert_in, which
 * keeps the values as received, clean, which trims and shortens, and avatar_passes, which accepts
 * or drops a picture. The helpers build long texts and count characters for the length limits.
 */
#include <gtest/gtest.h>

#include "toasts/alert_request.h"

namespace qv::toasts {
namespace {

using nlohmann::json;

// Counts units, not bytes: a unit of several bytes gives a string of n times its size, which the
// avatar bounds make use of.
std::string repeat(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Counts the bytes that are not UTF-8 continuation bytes, those of the form 10xxxxxx. "ñ" is C3
// B1: C3 is counted, B1 is not, giving 1. The text has to be valid UTF-8 for the count to mean
// characters.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Starts every failure about the shape of the arguments. The text for an unknown kind comes
// without it.
const std::string kPrefix = "invalid args `alert` for command `qv_alert`: ";

// The alert may be an object, read by member name, or an array, read by position as kind, id,
// name, text, color, avatar.
TEST(AlertRequest, DecodesObjectsAndArraysWithDefaults) {
  struct Case {
    const char* args;
    std::string kind, key, payload;
  };
  // The key is the id written as JSON, so the string "7" keeps its quotes and stays distinct from
  // the number 7, and an object id comes out with its members sorted. Unknown members are ignored,
  // and so is a given count: 9 goes in and 1 comes out. An avatar that is not an image data
  // address turns into null without failing the alert.
  const Case cases[] = {
      {R"({"alert": {"kind": "online", "id": 3, "name": "Luis"}})", "online", "3",
       R"({"kind":"online","name":"Luis","text":"","color":"","avatar":null,"count":1})"},
      {R"({"alert": {"name": "Ana", "id": "7", "kind": "message", "text": " hola ",
                     "color": "#fff", "avatar": "data:image/png;base64,AA", "extra": [1],
                     "count": 9}, "other": true})",
       "message", R"("7")",
       R"({"kind":"message","name":"Ana","text":"hola","color":"#fff",)"
       R"("avatar":"data:image/png;base64,AA","count":1})"},
      {R"({"alert": {"kind": "online", "id": null, "name": "x", "avatar": null}})", "online",
       "null", R"({"kind":"online","name":"x","text":"","color":"","avatar":null,"count":1})"},
      {R"({"alert": {"kind": "online", "id": {"b": [1], "a": true}, "name": "x"}})", "online",
       R"({"a":true,"b":[1]})",
       R"({"kind":"online","name":"x","text":"","color":"","avatar":null,"count":1})"},
      {R"({"alert": ["message", 7, "Ana"]})", "message", "7",
       R"({"kind":"message","name":"Ana","text":"","color":"","avatar":null,"count":1})"},
      {R"({"alert": ["message", 7, "Ana", "hola"]})", "message", "7",
       R"({"kind":"message","name":"Ana","text":"hola","color":"","avatar":null,"count":1})"},
      {R"({"alert": ["message", 7, "Ana", "hola", "red"]})", "message", "7",
       R"({"kind":"message","name":"Ana","text":"hola","color":"red","avatar":null,"count":1})"},
      {R"({"alert": ["message", [7], "Ana", "", "", null]})", "message", "[7]",
       R"({"kind":"message","name":"Ana","text":"","color":"","avatar":null,"count":1})"},
      {R"({"alert": ["online", false, " \t ", "", "", "data:image/"]})", "online", "false",
       R"({"kind":"online","name":"","text":"","color":"","avatar":"data:image/","count":1})"},
      {R"({"alert": {"kind": "online", "id": 1, "name": "x", "avatar": "https://a/b.png"}})",
       "online", "1",
       R"({"kind":"online","name":"x","text":"","color":"","avatar":null,"count":1})"},
  };
  for (const auto& c : cases) {
    auto r = decode_alert(json::parse(c.args));
    ASSERT_TRUE(r) << c.args << ": " << r.error();
    EXPECT_EQ(r.value().kind, c.kind) << c.args;
    EXPECT_EQ(r.value().key, c.key) << c.args;
    // Compared as text, so the order of the members in the payload is fixed as well as their
    // values.
    EXPECT_EQ(payload_json(r.value().payload), c.payload) << c.args;
  }
}

// Wrong shapes and types are reported with the prefix and, where one is to blame, the field; a
// well-formed alert of an unknown kind gets its own text.
TEST(AlertRequest, RefusesWithTheArgumentFailureOrTheKindText) {
  // An absent optional field takes its default, but an explicit null is refused for `text`, while
  // `avatar` allows it. An array needs 3 to 6 values because the first three fields are required
  // and the last three optional. Kinds are compared exactly, without trimming or ignoring case, so
  // " online" and "MESSAGE" are unknown.
  const std::pair<const char*, std::string> cases[] = {
      {R"({})", kPrefix + "command qv_alert missing required key alert"},
      {R"({"Alert": {}})", kPrefix + "command qv_alert missing required key alert"},
      {R"({"alert": null})", kPrefix + "invalid type: null, expected struct AlertIn"},
      {R"({"alert": "online"})",
       kPrefix + R"(invalid type: string "online", expected struct AlertIn)"},
      {R"({"alert": 5})", kPrefix + "invalid type: integer 5, expected struct AlertIn"},
      {R"({"alert": []})", kPrefix + "invalid length 0, expected an array of 3 to 6 values"},
      {R"({"alert": ["online", 1]})",
       kPrefix + "invalid length 2, expected an array of 3 to 6 values"},
      {R"({"alert": ["online", 1, "a", "", "", null, 0]})",
       kPrefix + "invalid length 7, expected an array of 3 to 6 values"},
      {R"({"alert": {"id": 1, "name": "a"}})", kPrefix + "missing field `kind`"},
      {R"({"alert": {"kind": "online", "name": "a"}})", kPrefix + "missing field `id`"},
      {R"({"alert": {"kind": "online", "id": 1}})", kPrefix + "missing field `name`"},
      {R"({"alert": {"kind": null, "id": 1, "name": "a"}})",
       kPrefix + "`kind`: invalid type: null, expected a string"},
      {R"({"alert": {"kind": "online", "id": 1, "name": null}})",
       kPrefix + "`name`: invalid type: null, expected a string"},
      {R"({"alert": {"kind": "online", "id": 1, "name": 5}})",
       kPrefix + "`name`: invalid type: integer 5, expected a string"},
      {R"({"alert": {"kind": "online", "id": 1, "name": "a", "text": null}})",
       kPrefix + "`text`: invalid type: null, expected a string"},
      {R"({"alert": {"kind": "online", "id": 1, "name": "a", "color": ["#fff"]}})",
       kPrefix + "`color`: invalid type: sequence, expected a string"},
      {R"({"alert": {"kind": "online", "id": 1, "name": "a", "avatar": 1.5}})",
       kPrefix + "`avatar`: invalid type: floating point 1.5, expected a string or null"},
      {R"({"alert": {"kind": "online", "id": 1, "name": "a", "avatar": {}}})",
       kPrefix + "`avatar`: invalid type: map, expected a string or null"},
      {R"({"alert": ["online", 1, "a", null]})",
       kPrefix + "`text`: invalid type: null, expected a string"},
      {R"({"alert": [true, 1, "a"]})",
       kPrefix + "`kind`: invalid type: boolean true, expected a string"},
      // The record is decoded before its kind is looked at.
      {R"({"alert": {"kind": "bogus", "id": 1, "name": null}})",
       kPrefix + "`name`: invalid type: null, expected a string"},
      {R"({"alert": {"kind": "Online", "id": 1, "name": "a"}})", "Tipo de aviso desconocido"},
      {R"({"alert": {"kind": " online", "id": 1, "name": "a"}})", "Tipo de aviso desconocido"},
      {R"({"alert": {"kind": "message ", "id": 1, "name": "a"}})", "Tipo de aviso desconocido"},
      {R"({"alert": {"kind": "MESSAGE", "id": 1, "name": "a"}})", "Tipo de aviso desconocido"},
      {R"({"alert": ["", 1, "a"]})", "Tipo de aviso desconocido"},
  };
  for (const auto& [args, text] : cases) {
    auto r = decode_alert(json::parse(args));
    ASSERT_FALSE(r) << args;
    EXPECT_EQ(r.error(), text) << args;
  }
}

// The 11 characters of "data:image/" and 21 of the A's are shown, 32 in all, and then an ellipsis
// inside the quotes. Otherwise a picture passed by mistake would put some 700,000 characters into
// the failure text.
TEST(AlertRequest, FailureShowsOnlyTheStartOfALongValue) {
  auto r = decode_alert(json{{"alert", "data:image/" + repeat("A", 700000)}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kPrefix + "invalid type: string \"data:image/" + repeat("A", 21) +
                           "…\", expected struct AlertIn");
}

TEST(AlertRequest, CleanTrimsEveryWhiteSpaceCharacterAndOnlyThose) {
  // The characters with the Unicode White_Space property. They need one, two or three bytes in
  // UTF-8, so trimming has to work on whole characters and not on bytes.
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Encodes a code point in up to three bytes, enough for the two lists here; anything above
  // 0xFFFF would need a fourth. For 0xA0 the lead byte is 0xC0 | 2 = 0xC2 and the next 0x80 | 0x20
  // = 0xA0.
  auto utf8 = [](char32_t c) {
    std::string s;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
  };
  for (char32_t c : white) {
    const std::string w = utf8(c);
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
    // Two blanks at each end show that trimming goes on past the first one, and the one between
    // the letters must survive. The limit of 60 is far away, so no shortening interferes.
    EXPECT_EQ(clean(w + w + "a" + w + "b" + w, 60), "a" + w + "b")
        << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_EQ(clean(w, 60), "") << std::hex << static_cast<std::uint32_t>(c);
  }
  // Look-alikes without the property stay.
  const char32_t kept[] = {0x00,   0x08,   0x0E,   0x1F,   0x7F,   0x84,   0x86,   0x9F,
                           0x180E, 0x200B, 0x200C, 0x2027, 0x202A, 0x2060, 0xFEFF, 0x3001};
  for (char32_t c : kept) {
    // A zero character is data like the others: the string holds one zero byte, and clean must
    // carry it through instead of ending the text there.
    const std::string k = c == 0 ? std::string(1, '\0') : utf8(c);
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
    // The outer spaces go, and trimming must stop at the kept character although it may be
    // invisible.
    EXPECT_EQ(clean(" " + k + "a" + k + " ", 60), k + "a" + k)
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

// The limits are 60 for the name, 200 for the text and 9 for the color, in code points. A longer
// text keeps one less than the limit and gets an ellipsis, so the result is exactly at the limit:
// 61 given leaves 59 + 1 = 60. Sixty emoji take 240 bytes and still pass whole.
TEST(AlertRequest, EachFieldIsShortenedToItsOwnLimit) {
  struct Case {
    const char* field;
    std::string unit;
    std::size_t given;
    std::size_t kept;  // code points of the given text before an ellipsis
    bool cut;
  };
  const Case cases[] = {
      {"name", "x", 60, 60, false},  {"name", "x", 61, 59, true},    {"name", "ñ", 61, 59, true},
      {"name", "😀", 60, 60, false},  {"text", "x", 200, 200, false}, {"text", "x", 201, 199, true},
      {"text", "é", 201, 199, true}, {"color", "f", 9, 9, false},    {"color", "f", 10, 8, true},
      {"name", "x", 0, 0, false},
  };
  for (const auto& c : cases) {
    // nlohmann::json turns a brace list of pairs that each begin with a string into an object, so
    // this is an alert with the required members, one of which the next step may overwrite.
    json alert = {{"kind", "message"}, {"id", 1}, {"name", "n"}};
    // Blanks around the text do not count.
    alert[c.field] = " \u3000" + repeat(c.unit, c.given) + "\u00a0\n";
    auto r = decode_alert(json{{"alert", alert}});
    ASSERT_TRUE(r) << r.error();
    const ToastPayload& p = r.value().payload;
    // Binds to the field inside the result, which lives until the end of the pass. A field name
    // other than "name" or "text" is taken as the color.
    const std::string& got = std::string(c.field) == "name"   ? p.name
                             : std::string(c.field) == "text" ? p.text
                                                              : p.color;
    const std::string expected = repeat(c.unit, c.kept) + (c.cut ? "\u2026" : "");
    EXPECT_EQ(got, expected) << c.field << " " << c.given;
    EXPECT_EQ(code_points(got), c.cut ? c.kept + 1 : c.kept) << c.field << " " << c.given;
  }
  // Six characters against a limit of 3: two are kept and the ellipsis is the third.
  EXPECT_EQ(clean("ab  cd", 3), "ab…");
  // Trimming brings the text down to the limit exactly, so no ellipsis is added.
  EXPECT_EQ(clean("ab \u2003", 2), "ab");
}

// An avatar must begin with "data:image/" in lower case and be shorter than 600000 bytes.
TEST(AlertRequest, AvatarBoundsAndPrefix) {
  const std::string start = "data:image/";
  // The size is measured in bytes. "data:image/png " has 15, so 299992 times "é" gives 15 + 599984
  // = 599999, just inside, and one more gives 600001. In characters that longer text would be only
  // 300008, which a limit on code points would let through.
  const std::pair<std::string, bool> cases[] = {
      {start, true},
      {start + "png;base64,iVBOR", true},
      {start + repeat("A", 599999 - start.size()), true},
      {start + repeat("A", 600000 - start.size()), false},
      {start + "png " + repeat("é", 299992), true},   // 599999 bytes, fewer code points
      {start + "png " + repeat("é", 299993), false},  // 600001 bytes
      {start + "png ", true},                         // not trimmed
      {"data:image", false},
      {"DATA:IMAGE/png;base64,AA", false},
      {"Data:image/png;base64,AA", false},
      {" data:image/png;base64,AA", false},
      {"https://example.org/a.png", false},
      {"", false},
  };
  for (const auto& [avatar, passes] : cases) {
    // Failures print the size instead of the avatar, which can be about 600,000 bytes long.
    EXPECT_EQ(avatar_passes(avatar), passes) << avatar.size();
    json alert = {{"kind", "online"}, {"id", 1}, {"name", "n"}, {"avatar", avatar}};
    auto r = decode_alert(json{{"alert", alert}});
    ASSERT_TRUE(r) << r.error();
    // The same verdict must hold through decode_alert: a refused avatar is left out, and the alert
    // itself still succeeds.
    if (passes) {
      EXPECT_EQ(r.value().payload.avatar, std::optional<std::string>(avatar)) << avatar.size();
    } else {
      EXPECT_EQ(r.value().payload.avatar, std::nullopt) << avatar.size();
    }
  }
}

// This step takes the alert value itself, without the surrounding arguments object. It checks
// types only: the unknown kind "x", the blanks and an avatar without the required prefix all come
// through unchanged, although decode_alert would refuse, trim or drop them.
TEST(AlertRequest, DecodingKeepsTheValuesAsReceived) {
  auto in = decode_alert_in(json::parse(R"(["x", {"a": 1}, " n ", " t ", " c ", " a "])"));
  ASSERT_TRUE(in) << in.error();
  EXPECT_EQ(in.value().kind, "x");
  EXPECT_EQ(in.value().id, json::parse(R"({"a": 1})"));
  EXPECT_EQ(in.value().name, " n ");
  EXPECT_EQ(in.value().text, " t ");
  EXPECT_EQ(in.value().color, " c ");
  EXPECT_EQ(in.value().avatar, std::optional<std::string>(" a "));
}

}  // namespace
}  // namespace qv::toasts
