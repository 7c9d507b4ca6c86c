/*
 * Tests the message that carries a Handoff (arguments, cwd and startup id) as one line of JSON.
 * decode_handoff turns a line into a Handoff or an error, and encode_handoff does the reverse. The
 * second test chains them, so the encoder's output is read by the decoder the first test has
 * pinned down.
 */
#include "shell/handoff_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::shell {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(HandoffMessage, DecodesWhatArrives) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<Handoff> expected;  // none: a failure
  } cases[] = {
      {"every member",
       R"({"args":["/usr/bin/qorva-messenger","--minimized"],"cwd":"/home/ana","startup_id":"t1"})",
       Handoff{{"/usr/bin/qorva-messenger", "--minimized"}, "/home/ana", "t1"}},
      {"absent members read as empty", "{}", Handoff{}},
      {"unknown members are ignored", R"({"cwd":"/","extra":[1,{"a":null}]})",
       Handoff{{}, "/", ""}},
      {"escapes and blanks", " {\"args\" : [\"a\\nb\", \"\\u00f1\"] } ",
       Handoff{{"a\nb", "ñ"}, "", ""}},
      {"cwd not a text", R"({"args":[],"cwd":1})", std::nullopt},
      {"cwd null", R"({"cwd":null})", std::nullopt},
      {"startup_id not a text", R"({"startup_id":["t1"]})", std::nullopt},
      {"args not a list", R"({"args":"--minimized"})", std::nullopt},
      {"args an object", R"({"args":{"0":"--minimized"}})", std::nullopt},
      {"an argument not a text", R"({"args":["a",2]})", std::nullopt},
      {"not an object", R"(["--minimized"])", std::nullopt},
      {"a bare text", R"("--minimized")", std::nullopt},
      {"cut short", R"({"args":["a")", std::nullopt},
      {"empty line", "", std::nullopt},
      {"number out of range", R"({"args":[],"cwd":1e400})", std::nullopt},
      {"not UTF-8", "{\"cwd\":\"\xC3\x28\"}", std::nullopt},
      {"too long", "{\"cwd\":\"" + std::string(kMaxHandoffMessage, 'a') + "\"}", std::nullopt},
  };
  // A missing member reads as empty, but one present with null or another type fails the whole
  // message. The "too long" row puts kMaxHandoffMessage letters in cwd alone, so the JSON around
  // them takes the line over the limit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Handoff> decoded = decode_handoff(c.line);
    if (c.expected) {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(decoded.value(), *c.expected);
    } else {
      ASSERT_FALSE(decoded);
      // rfind from position 0 can match only at the start, so this checks the prefix and leaves
      // the rest of the message free.
      EXPECT_EQ(decoded.error().rfind("mensaje de traspaso: ", 0), 0u) << decoded.error();
    }
  }
}

TEST(HandoffMessage, EncodesOneLineThatDecodesBack) {
  struct Case {
    const char* name;
    Handoff handoff;
    // Differs from handoff only in the row whose bytes are not UTF-8: encoding succeeds there, but
    // each bad byte comes back as U+FFFD and the original is lost.
    Handoff decoded;
  } cases[] = {
      {"nothing", Handoff{}, Handoff{}},
      {"line breaks and quotes stay inside the line",
       Handoff{{"a\nb", "\"c\"\r\n", "\\"}, "/home/ana\n", "id\n"},
       Handoff{{"a\nb", "\"c\"\r\n", "\\"}, "/home/ana\n", "id\n"}},
      {"text beyond ASCII", Handoff{{"ñandú 😀"}, "/tmp/carpeta ñ", ""},
       Handoff{{"ñandú 😀"}, "/tmp/carpeta ñ", ""}},
      {"bytes that are not UTF-8", Handoff{{"a\xFF"}, "/\xC3", "\x80"},
       Handoff{{"a" + kReplacement}, "/" + kReplacement, kReplacement}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = encode_handoff(c.handoff);
    // A raw line break would end the message early for a reader that takes it line by line.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    Result<Handoff> decoded = decode_handoff(line);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), c.decoded);
  }
}

}  // namespace
}  // namespace qv::shell
