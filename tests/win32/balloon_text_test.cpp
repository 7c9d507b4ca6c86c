// The tray balloon's two fields as the tray icon fills them.
#include <gtest/gtest.h>

#include <string>

#include "shell/win32/notifications/balloon_text.h"

namespace qv::shell::win32 {
namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
const std::wstring kWideEmoji = L"\U0001F600";

template <class Text>
Text repeat(const Text& text, int times) {
  Text out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

bool is_high(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(wchar_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A lone half of a surrogate pair anywhere in the text.
bool splits_a_pair(const std::wstring& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_high(text[i]) && (i + 1 == text.size() || !is_low(text[i + 1]))) return true;
    if (is_low(text[i]) && (i == 0 || !is_high(text[i - 1]))) return true;
  }
  return false;
}

struct Case {
  const char* what;
  std::string title;
  std::string body;
  std::wstring heading;
  std::wstring text;
};

void expect_fields(const Case& c) {
  auto fields = balloon_text(c.title, c.body);
  ASSERT_TRUE(fields) << c.what << ": " << fields.error();
  const BalloonText& got = fields.value();
  EXPECT_EQ(got.heading, c.heading) << c.what;
  EXPECT_EQ(got.text, c.text) << c.what;
  EXPECT_LE(got.heading.size(), kBalloonHeadingUnits) << c.what;
  EXPECT_LE(got.text.size(), kBalloonTextUnits) << c.what;
  EXPECT_FALSE(got.text.empty()) << c.what;
  EXPECT_FALSE(splits_a_pair(got.heading)) << c.what;
  EXPECT_FALSE(splits_a_pair(got.text)) << c.what;
}

TEST(BalloonText, TitlesShowWholeAndEmptyTextsStayEmpty) {
  const std::string t63(63, 'T');
  const std::string t64(64, 'T');
  const Case cases[] = {
      {"short title", "Ana", "Hola", L"Ana", L"Hola"},
      {"63 units fit the heading", t63, "Hola", std::wstring(63, L'T'), L"Hola"},
      {"64 units go first in the text", t64, "Hola", L"", std::wstring(64, L'T') + L"\nHola"},
      {"a pair counts as two units", std::string(61, 'T') + kEmoji, "Hola",
       std::wstring(61, L'T') + kWideEmoji, L"Hola"},
      {"a pair past 63 units", std::string(62, 'T') + kEmoji, "Hola", L"",
       std::wstring(62, L'T') + kWideEmoji + L"\nHola"},
      {"80 accented letters", repeat<std::string>("\xC3\xB1", 80), "Hola", L"",
       std::wstring(80, L'\u00F1') + L"\nHola"},
      {"80 emoji, as the command shortens them", repeat(kEmoji, 79) + "\u2026", "Hola", L"",
       repeat(kWideEmoji, 79) + L"\u2026\nHola"},
      {"empty title", "", "Hola", L"", L"Hola"},
      // Windows withdraws a balloon with no text; a zero width space shows nothing.
      {"empty body", "Ana", "", L"Ana", L"\u200B"},
      {"both empty", "", "", L"", L"\u200B"},
      {"empty body under a long title", t64, "", L"", std::wstring(64, L'T')},
      {"a NUL would end the field", std::string("A\0a", 3), std::string("\0Hola", 5), L"A\uFFFDa",
       L"\uFFFDHola"},
  };
  for (const auto& c : cases) expect_fields(c);
}

TEST(BalloonText, TooLongATextEndsInAnEllipsisAfterAWholeCharacter) {
  const Case cases[] = {
      {"255 units fit", "", std::string(255, 'b'), L"", std::wstring(255, L'b')},
      {"256 cut to 254 and the ellipsis", "", std::string(256, 'b'), L"",
       std::wstring(254, L'b') + L"\u2026"},
      {"a pair straddling the cut goes", "", std::string(253, 'b') + kEmoji + "c", L"",
       std::wstring(253, L'b') + L"\u2026"},
      {"a pair ending at the cut stays", "", std::string(252, 'b') + kEmoji + "cd", L"",
       std::wstring(252, L'b') + kWideEmoji + L"\u2026"},
      // 160 units of title and its line end leave 93 for the body: 46 emoji and
      // half of the next, which goes.
      {"80 emoji over 240 emoji", repeat(kEmoji, 80), repeat(kEmoji, 240), L"",
       repeat(kWideEmoji, 80) + L"\n" + repeat(kWideEmoji, 46) + L"\u2026"},
      {"heading kept, body cut", "Ana", repeat(kEmoji, 240), L"Ana",
       repeat(kWideEmoji, 127) + L"\u2026"},
  };
  for (const auto& c : cases) expect_fields(c);
}

TEST(BalloonText, TextThatIsNotUtf8Fails) {
  struct Refused {
    const char* what;
    std::string title;
    std::string body;
    const char* names;
  } cases[] = {
      {"title", "Ana \xFF", "Hola", "título"},
      {"body", "Ana", "Hola \xC3", "texto"},
  };
  for (const auto& c : cases) {
    auto fields = balloon_text(c.title, c.body);
    ASSERT_FALSE(fields) << c.what;
    EXPECT_NE(fields.error().find(c.names), std::string::npos) << c.what << ": " << fields.error();
    EXPECT_NE(fields.error().find("UTF-8"), std::string::npos) << c.what << ": " << fields.error();
  }
}

}  // namespace
}  // namespace qv::shell::win32
