/*
 * Checks how the text of a page's call is repaired, parsed and held to nesting limits. Small
 * builders write JSON of a chosen depth as plain text, read_call_text parses it, and depth_of
 * measures what was built. The result carries the parsed call beside two separate refusals,
 * too_deep for the text as a whole and too_deep_arg for one named argument, and what lies within
 * the limits stays readable after either. The last tests take an id from unparsed text and write
 * the size limit into scripts.
 */
#include "shell/call_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::shell {
namespace {

using nlohmann::json;

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(LoneSurrogates, EscapesOfLoneHalvesBecomeTheReplacementCharacter) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"("hola \ud83d")", R"("hola \ufffd")"},
      {R"("hola \uD83D")", R"("hola \ufffd")"},
      {R"("\ude00x")", R"("\ufffdx")"},
      {R"("\udbff\u0041")", R"("\ufffd\u0041")"},
      {R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")"},
      {R"("\ude00\ud83d")", R"("\ufffd\ufffd")"},
      {R"(["\ud83d", "\udc00"])", R"(["\ufffd", "\ufffd"])"},
      {R"({"\ud800": 1})", R"({"\ufffd": 1})"},
      // An escaped backslash before "u" is text, not an escape; one after it is.
      {R"("\\ud83d")", R"("\\ud83d")"},
      {R"("\\\ud83d")", R"("\\\ufffd")"},
      // Left as they are: pairs, other escapes, text, and escapes that are not whole.
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},
      {R"("\uD83D\uDE00 \u00f1 \n \" \/")", R"("\uD83D\uDE00 \u00f1 \n \" \/")"},
      {"\"ñandú 😀\"", "\"ñandú 😀\""},
      {R"("\ud8")", R"("\ud8")"},
      {R"("\ud83g")", R"("\ud83g")"},
      {"", ""},
      {"\\", "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_lone_surrogates(c.text), c.expected) << c.text;
}

TEST(CallText, ReadsLoneSurrogatesAsTheReplacementCharacterAndKeepsTheId) {
  // As JSON.stringify writes a preview cut inside an emoji, and an unknown member.
  CallText read = read_call_text(
      R"({"id":7,"cmd":"qv_notify","args":{"title":"hola \ud83d","body":"\ude00 fin",)"
      R"("extra":"\udc00"}})");
  // This must end the test on failure: on a null value operator[] would quietly create an object
  // and hide that parsing failed.
  ASSERT_TRUE(read.call.is_object());
  EXPECT_EQ(read.call["id"], 7);
  EXPECT_EQ(read.call["args"]["title"], "hola " + kReplacement);
  EXPECT_EQ(read.call["args"]["body"], kReplacement + " fin");
  EXPECT_EQ(read.call["args"]["extra"], kReplacement);
  EXPECT_FALSE(read.too_deep);
  EXPECT_EQ(read.too_deep_arg, "");
}

TEST(CallText, TextThatIsNotJsonReadsAsNull) {
  // Null sets unreadable text apart from text refused for its depth, which still yields a value.
  // Text after a complete object and an unknown escape such as \x also spoil the whole.
  for (const char* text : {"", "{", "not json", R"({"id":1} x)", "\"\\x\""}) {
    CallText read = read_call_text(text);
    EXPECT_TRUE(read.call.is_null()) << text;
    EXPECT_FALSE(read.too_deep) << text;
  }
}

// nested(2, "1") gives [[1]]. With nothing inside, the innermost array is empty and still counts
// as a level.
std::string nested(std::size_t levels, const std::string& inside = "") {
  return std::string(levels, '[') + inside + std::string(levels, ']');
}

std::string nested_objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += R"({"a":)";
  text += "1";
  text += std::string(levels, '}');
  return text;
}

std::string call_with(const std::string& args) {
  return R"({"id":5,"cmd":"qv_alert","args":)" + args + "}";
}

// Levels of a value whose first element or member holds the rest, walked without
// recursion.
std::size_t depth_of(const json& value) {
  std::size_t levels = 0;
  const json* v = &value;
  while (v->is_structured()) {
    ++levels;
    // An empty container has been counted already and has no first element, so its begin() must
    // not be dereferenced.
    if (v->empty()) break;
    // json keeps members sorted by key, so in an alert "id" comes before "kind" and the walk goes
    // down the nested id.
    v = &*v->begin();
  }
  return levels;
}

// The alert object is itself the first level, so nested(63) inside it makes 64 and passes, while
// nested(64) makes 65 and is refused. Brackets inside a string add no level.
TEST(CallText, AnArgumentNestsAtMostSixtyFourLevels) {
  // As the toast command's request nests it: the id one level below the argument.
  struct Case {
    const char* name;
    std::string id;
    std::size_t levels;  // of the argument
    bool refused;
  } cases[] = {
      {"64 levels of arrays", nested(63, "1"), 64, false},
      {"65 levels of arrays", nested(64, "1"), 65, true},
      {"64 levels of objects", nested_objects(63), 64, false},
      {"65 levels of objects", nested_objects(64), 65, true},
      {"100 001 levels", nested(100000), 100001, true},
      {"brackets in a string", "\"" + nested(100000) + "\"", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        call_with(R"({"before":[1],"alert":{"id":)" + c.id + R"(,"kind":"message"},"after":2})");
    CallText read = read_call_text(text);
    ASSERT_TRUE(read.call.is_object());
    EXPECT_EQ(read.call["id"], 5);
    EXPECT_EQ(read.call["cmd"], "qv_alert");
    EXPECT_FALSE(read.too_deep);
    const json& args = read.call["args"];
    EXPECT_EQ(args["before"], json::array({1}));
    EXPECT_EQ(args["after"], 2);
    if (c.refused) {
      EXPECT_EQ(read.too_deep_arg, "alert");
      // Cut off where the text nests too deep: nothing deeper was built.
      EXPECT_EQ(depth_of(args["alert"]), 64u);
    } else {
      EXPECT_EQ(read.too_deep_arg, "");
      EXPECT_EQ(depth_of(args["alert"]), c.levels);
      EXPECT_EQ(args["alert"]["kind"], "message");
    }
  }
}

TEST(CallText, TheFirstArgumentTooDeepIsNamed) {
  // Both b and c go beyond 64 levels, and only the earlier one is reported. Reading goes on after
  // them: the escaped name becomes d, whose 64 levels are kept whole.
  CallText read = read_call_text(call_with(R"({"a":1,"b":)" + nested(65) + R"(,"c":)" +
                                           nested(100) + R"(,"\u0064":)" + nested(64) + "}"));
  EXPECT_EQ(read.too_deep_arg, "b");
  EXPECT_FALSE(read.too_deep);
  EXPECT_EQ(read.call["args"]["a"], 1);
  EXPECT_EQ(depth_of(read.call["args"]["d"]), 64u);
}

// The 66 levels are the call object, the arguments object and 64 levels of one argument. Beside
// the arguments only the call object comes first, so nested(65) reaches 66 and passes, while
// nested(66) makes 67. Arguments given as an array are held to this limit too, and no argument is
// named.
TEST(CallText, OutsideTheArgumentsTheCallTextNestsAtMostSixtySixLevels) {
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  } cases[] = {
      {"a member beside the arguments, 65 levels",
       R"({"id":5,"cmd":"qv_notify","extra":)" + nested(65) + R"(,"args":{}})", false},
      {"a member beside the arguments, 66 levels",
       R"({"id":5,"cmd":"qv_notify","extra":)" + nested(66) + R"(,"args":{}})", true},
      {"arguments that are no object", R"({"id":5,"cmd":"qv_alert","args":)" + nested(66) + "}",
       true},
      {"a member after the arguments",
       R"({"id":5,"cmd":"qv_notify","args":{},"extra":)" + nested(100000) + "}", true},
      // The name is read from its text: an escaped "args" holds the arguments.
      {"escaped name of the arguments",
       R"({"id":5,"cmd":"qv_alert","\u0061rgs":{"alert":)" + nested(64) + "}}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallText read = read_call_text(c.text);
    EXPECT_EQ(read.too_deep, c.refused);
    EXPECT_EQ(read.too_deep_arg, "");
    // What is left is read, the id included: the refusal reaches its caller.
    ASSERT_TRUE(read.call.is_object());
    EXPECT_EQ(read.call["id"], 5);
    EXPECT_TRUE(read.call["cmd"].is_string());
  }
  for (std::size_t levels : {66, 67, 100000}) {
    SCOPED_TRACE(levels);
    CallText read = read_call_text(nested(levels));
    EXPECT_EQ(read.too_deep, levels > 66);
    EXPECT_TRUE(read.call.is_array());
  }
  CallText id = read_call_text(R"({"id":)" + nested(100000) + R"(,"cmd":"qv_notify"})");
  EXPECT_TRUE(id.too_deep);
  EXPECT_EQ(id.call["cmd"], "qv_notify");
  // The call object takes one of the 66 levels, which leaves 65 for the id.
  EXPECT_EQ(depth_of(id.call["id"]), 65u);
}

TEST(LeadingCallId, TheIdAsThePagesScriptWritesItFirst) {
  // The number must follow {"id": at the very start and end at a comma or a brace; otherwise the
  // answer is the text null. Eighteen digits pass and nineteen do not, and a leading zero, a
  // fraction or a quoted number is refused.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":7,"cmd":"x"})", "7"},
      {R"({"id":-3,"cmd":"x"})", "-3"},
      {R"({"id":0})", "0"},
      {R"({"id":123456789012345678,"cmd":"x"})", "123456789012345678"},
      {R"({"id":1234567890123456789,"cmd":"x"})", "null"},  // longer than the page writes
      {R"({"id":07,"cmd":"x"})", "null"},
      {R"({"id":7.5,"cmd":"x"})", "null"},
      {R"({"id":"7","cmd":"x"})", "null"},
      {R"({"id":-,"cmd":"x"})", "null"},
      {R"({"id":7)", "null"},
      {R"({ "id":7,"cmd":"x"})", "null"},
      {R"({"cmd":"x","id":7})", "null"},
      {"", "null"},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(leading_call_id(text), id) << text;
}

TEST(CallLimit, IsWrittenWhereverAScriptAsksForIt) {
  EXPECT_EQ(with_call_limit("const a = __QV_MAX_CALL_TEXT_BYTES__; f(__QV_MAX_CALL_TEXT_BYTES__);"),
            "const a = 4194304; f(4194304);");
  EXPECT_EQ(with_call_limit("const a = 1;"), "const a = 1;");
}

}  // namespace
}  // namespace qv::shell
