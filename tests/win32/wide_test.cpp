// UTF-16 to UTF-8 at the Windows API's edge: strict for paths and the registry,
// lenient for a page's text, whose lone surrogates read as U+FFFD.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <string>

#include "shell/win32/os/wide.h"
#include "support/program_on_fake_runtime.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;
using test::ProgramOnFakeRuntime;

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(Wide, PageTextReadsLoneSurrogatesAsTheReplacementCharacter) {
  struct Case {
    std::wstring text;
    std::string expected;
  } cases[] = {
      {L"", ""},
      {L"hola", "hola"},
      {L"adi\u00f3s", "adi\xC3\xB3s"},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // a pair is one character
      {L"hola \xD83D", "hola " + kReplacement},
      {L"\xDE00x", kReplacement + "x"},
      {L"\xD800\xD800\xDC00", kReplacement + "\xF0\x90\x80\x80"},
      {L"\xDC00\xD800", kReplacement + kReplacement},
      {L"a\xDBFF"
       L"b",
       "a" + kReplacement + "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(narrow_page_text(c.text), c.expected);
}

TEST(Wide, PathsAndRegistryTextRefuseLoneSurrogates) {
  EXPECT_EQ(narrow(L"hola"), "hola");
  EXPECT_FALSE(narrow(L"hola \xD83D").has_value());
  EXPECT_FALSE(narrow(L"\xDE00").has_value());
}

class WideOnFakeRuntime : public ProgramOnFakeRuntime {};

// The engine hands the program a page's message as UTF-16, lone halves and all.
TEST_F(WideOnFakeRuntime, ACallWithALoneSurrogateIsAnsweredWithItsId) {
  std::ofstream(script_) << "message qorva://localhost/index.html qorva://localhost/index.html "
                            R"({"id":41,"cmd":"qv_app_info","args":{"nota":"hola\uD83D"}})"
                            "\n";
  ASSERT_TRUE(start());
  // The connection page's own call, then this one.
  const std::string reply = R"({"call":"PostWebMessageAsString")";
  ASSERT_TRUE(wait_for([&] { return count(reply) >= 2; })) << "the call was not answered";
  EXPECT_EQ(1u, count(R"({"call":"PostWebMessageAsString","message":"{\"ok\":true,)"
                      R"(\"value\":{\"version\":\"1.0.0\",\"autostart\":true},\"id\":41}"})"));
}

}  // namespace
}  // namespace qv::shell::win32
