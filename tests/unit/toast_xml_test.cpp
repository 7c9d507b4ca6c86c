// Shared with the Windows test program: the function is pure. On Linux wchar_t is
// wider, so the expected documents are written as UTF-16 and widened unit by unit.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shell/win32/notifications/toast_xml.h"

namespace qv::shell::win32 {
namespace {

// Each UTF-16 unit becomes one element, so U+1F600 stays two elements even where one wchar_t could
// hold it whole. The function under test is expected to produce the same form on every platform.
std::wstring units(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

// Both texts go in exactly as given, so callers must pass them already escaped.
std::wstring toast(std::u16string_view title, std::u16string_view body) {
  return units(u"<toast><visual><binding template=\"ToastGeneric\"><text>") + units(title) +
         units(u"</text><text>") + units(body) + units(u"</text></binding></visual></toast>");
}

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Same as above for the expected side: the UTF-8 version builds inputs, this one builds the text
// they should turn into.
std::u16string repeat(std::u16string_view text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(ToastXml, TheGenericTemplateWithBothTextsInOrder) {
  auto xml = toast_xml("Ana", "Hola, ¿qué tal?");
  ASSERT_TRUE(xml) << xml.error();
  EXPECT_EQ(xml.value(), units(u"<toast><visual><binding template=\"ToastGeneric\">"
                               u"<text>Ana</text><text>Hola, ¿qué tal?</text>"
                               u"</binding></visual></toast>"));
}

// Only the ampersand and the angle brackets are rewritten, and every ampersand is, even one that
// starts an entity: the input &amp; becomes &amp;amp; so that it is displayed as typed. Line ends
// are not normalised and nothing is shortened.
TEST(ToastXml, TextsGoInWholeAsCharacterData) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  struct Case {
    const char* what;
    std::string title;
    std::string body;
    std::wstring xml;
  } cases[] = {
      {"empty title", "", "Hola", toast(u"", u"Hola")},
      {"empty body", "Ana", "", toast(u"Ana", u"")},
      {"both empty", "", "", toast(u"", u"")},
      {"markup characters", "<b>Ana & Co</b>", "a > b && c < d",
       toast(u"&lt;b&gt;Ana &amp; Co&lt;/b&gt;", u"a &gt; b &amp;&amp; c &lt; d")},
      {"an entity stays text", "&amp;", "&#0;", toast(u"&amp;amp;", u"&amp;#0;")},
      {"no third element", "</text><text>x", "]]>",
       toast(u"&lt;/text&gt;&lt;text&gt;x", u"]]&gt;")},
      {"quotes need nothing in text", "\"Ana\" y 'Luis'", "\"", toast(u"\"Ana\" y 'Luis'", u"\"")},
      {"tab and line ends kept", "a\tb", "uno\ndos\r\ntres\r",
       toast(u"a\tb", u"uno\ndos\r\ntres\r")},
      // The command shortened these already: 80 and 240 code points, all astral.
      {"80 emoji in the title", repeat(emoji, 79) + "\u2026", repeat(emoji, 240),
       toast(repeat(u"\U0001F600", 79) + u"\u2026", repeat(u"\U0001F600", 240))},
      {"mixed widths", "ñ€" + emoji + "a", emoji + "ü", toast(u"ñ€\U0001F600a", u"\U0001F600ü")},
  };
  for (const auto& c : cases) {
    auto xml = toast_xml(c.title, c.body);
    ASSERT_TRUE(xml) << c.what << ": " << xml.error();
    EXPECT_EQ(xml.value(), c.xml) << c.what;
  }
}

// The system's parser refuses a document with any of these, and the notification
// with it; each reads as U+FFFD, its neighbours as they were.
TEST(ToastXml, CharactersXmlCannotHoldReadAsReplacement) {
  // Each refused character gives exactly one replacement, however many bytes it took: U+FFFE is
  // three bytes in UTF-8 and still becomes a single U+FFFD. DEL, U+0085, U+FFFC and U+1FFFE are
  // allowed by XML 1.0 and must come through unchanged.
  struct Case {
    const char* what;
    // A string object rather than a C string: the NUL case is built with its length of 3, since a
    // plain literal would end at the NUL and lose the letter after it.
    std::string text;
    std::u16string node;
  } cases[] = {
      {"NUL", std::string("a\0b", 3), u"a\uFFFDb"},
      {"C0 controls", "\x01\x08\x0B\x0C\x1B\x1F", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"U+FFFE and U+FFFF", "x\xEF\xBF\xBE\xEF\xBF\xBFy", u"x\uFFFD\uFFFDy"},
      {"what XML allows stays", "\x7F\xC2\x85\xEF\xBF\xBD\xEF\xBF\xBC\xF0\x9F\xBF\xBE",
       u"\u007F\u0085\uFFFD\uFFFC\U0001FFFE"},
  };
  for (const auto& c : cases) {
    // Every text is tried in both positions, the other one left empty, so that neither element can
    // miss the replacement.
    auto as_title = toast_xml(c.text, "");
    ASSERT_TRUE(as_title) << c.what << ": " << as_title.error();
    EXPECT_EQ(as_title.value(), toast(c.node, u"")) << c.what;
    auto as_body = toast_xml("", c.text);
    ASSERT_TRUE(as_body) << c.what << ": " << as_body.error();
    EXPECT_EQ(as_body.value(), toast(u"", c.node)) << c.what;
  }
}

// Malformed bytes fail the whole call instead of being replaced, unlike valid characters that XML
// cannot hold. Among the cases, C0 AF is a two-byte spelling of the slash, ED A0 80 encodes the
// surrogate U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
TEST(ToastXml, TextThatIsNotUtf8FailsNamingWhichOne) {
  struct Case {
    const char* what;
    std::string title;
    std::string body;
    // The Spanish word the error must contain, which tells the reader whether the title or the
    // body was at fault.
    const char* names;
  } cases[] = {
      {"stray continuation byte", "Ana \x80", "Hola", "título"},
      {"cut sequence", "Ana", "Hola \xC3", "texto"},
      {"overlong slash", "\xC0\xAF", "", "título"},
      {"encoded surrogate", "", "\xED\xA0\x80", "texto"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "", "título"},
  };
  for (const auto& c : cases) {
    auto xml = toast_xml(c.title, c.body);
    ASSERT_FALSE(xml) << c.what;
    // Only fragments of the message are checked, so its wording may change as long as it names the
    // field and the encoding.
    EXPECT_NE(xml.error().find(c.names), std::string::npos) << c.what << ": " << xml.error();
    EXPECT_NE(xml.error().find("UTF-8"), std::string::npos) << c.what << ": " << xml.error();
  }
}

}  // namespace
}  // namespace qv::shell::win32
