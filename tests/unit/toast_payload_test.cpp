/*
 * Pins down the two JSON texts made for toasts: the payload a card's page receives and the key
 * that identifies a toast. Payloads are compared byte for byte, with fixed member order and
 * escaping, and then parsed back. Keys are compared the same way, and further checks show when two
 * ids share a key and when they do not.
 */
#include <gtest/gtest.h>

#include "toasts/payload.h"

namespace qv::toasts {
namespace {

using nlohmann::json;

TEST(ToastPayload, CompactJsonFormByteForByte) {
  struct Case {
    const char* what;
    ToastPayload payload;
    std::string json;
  };
  // The control character row gives its text an explicit length of 5, since the final NUL would
  // otherwise end the string early. The last row holds 4294967295, the largest 32-bit unsigned
  // value, which must not turn negative.
  const Case cases[] = {
      {"online card with nothing else",
       {"online", "Luis", "", "", std::nullopt, 1},
       R"({"kind":"online","name":"Luis","text":"","color":"","avatar":null,"count":1})"},
      {"everything set",
       {"message", "Ana", "hola", "#ff8800", "data:image/png;base64,AAAA", 3},
       R"({"kind":"message","name":"Ana","text":"hola","color":"#ff8800",)"
       R"("avatar":"data:image/png;base64,AAAA","count":3})"},
      {"quotation mark and backslash",
       {"message", "Ana \"la\" \\ B", "", "", std::nullopt, 1},
       R"({"kind":"message","name":"Ana \"la\" \\ B","text":"","color":"","avatar":null,"count":1})"},
      {"accents, emoji and line separators as themselves",
       {"message", "José Núñez", "¡Ya llegué! 😀\u2028\u2029", "", std::nullopt, 1},
       "{\"kind\":\"message\",\"name\":\"José Núñez\",\"text\":\"¡Ya llegué! 😀\u2028\u2029\","
       "\"color\":\"\",\"avatar\":null,\"count\":1}"},
      {"control characters escaped, DEL and slash not",
       {"message", "a\nb\tc\rd\be\ff", std::string("\x01\x1f\x7f/\0", 5), "", std::nullopt, 1},
       R"({"kind":"message","name":"a\nb\tc\rd\be\ff","text":"\u0001\u001f)"
       "\x7f"
       R"(/\u0000","color":"","avatar":null,"count":1})"},
      {"largest count",
       {"message", "", "", "", std::nullopt, 4294967295u},
       R"({"kind":"message","name":"","text":"","color":"","avatar":null,"count":4294967295})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(payload_json(c.payload), c.json) << c.what;
    // What the page gets reads back as the same six members.
    const json back = json::parse(payload_json(c.payload));
    EXPECT_EQ(back.at("name").get<std::string>(), c.payload.name) << c.what;
    EXPECT_EQ(back.at("text").get<std::string>(), c.payload.text) << c.what;
  }
}

TEST(ToastPayload, IdentityKeyIsCompactJsonOfTheId) {
  // The number 7 and the string "7" stay apart because the string keeps its quotation marks in the
  // key.
  const std::pair<json, std::string> cases[] = {
      {7, "7"},
      {"7", R"("7")"},
      {42, "42"},
      {-3, "-3"},
      {2.5, "2.5"},
      {nullptr, "null"},
      {true, "true"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"ñandú 🐢", "\"ñandú 🐢\""},
      {"tab\there", R"("tab\there")"},
      {json::array(), "[]"},
      {json::object(), "{}"},
      {json::parse(R"([1, "x", null, [false]])"), R"([1,"x",null,[false]])"},
      {json::parse(R"({"b": 1, "a": [2, {"d": null, "c": "é"}]})"),
       R"({"a":[2,{"c":"é","d":null}],"b":1})"},
  };
  for (const auto& [id, key] : cases) {
    EXPECT_EQ(identity_key(id), key) << key;
    EXPECT_EQ(json::parse(key), id) << key;  // a literal of the same value
  }
}

TEST(ToastPayload, SameObjectGivesSameKeyWhateverTheMemberOrder) {
  // Parsed objects keep their members sorted by name, so both texts give a key with room before
  // user.
  EXPECT_EQ(identity_key(json::parse(R"({"user": 5, "room": "x"})")),
            identity_key(json::parse(R"({"room": "x", "user": 5})")));
  EXPECT_NE(identity_key(json::parse("7")), identity_key(json::parse(R"("7")")));
  // 7.0 is parsed as a floating-point number and written with its fraction, so its key differs
  // from that of the integer 7.
  EXPECT_NE(identity_key(json::parse("7")), identity_key(json::parse("7.0")));
}

}  // namespace
}  // namespace qv::toasts
