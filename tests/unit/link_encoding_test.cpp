#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/link_encoding.h"

namespace qv::shell {
namespace {

TEST(LinkEncoding, EscapesWhatTheUrlSyntaxDoesNotAllowAndNothingElse) {
  struct Case {
    std::string link;
    std::string handed;
  };
  const std::vector<Case> cases = {
      {"https://example.test/", "https://example.test/"},
      // What would end or split the handler's quoted argument.
      {"https://example.test/a\" --flag \"b", "https://example.test/a%22%20--flag%20%22b"},
      {"https://example.test/a b\tc\nd", "https://example.test/a%20b%09c%0Ad"},
      {"https://example.test/<>\\^`{|}", "https://example.test/%3C%3E%5C%5E%60%7B%7C%7D"},
      {std::string("https://example.test/\x01\x7f", 23), "https://example.test/%01%7F"},
      // Each byte of a character's UTF-8.
      {"https://example.test/Mayúsculas", "https://example.test/May%C3%BAsculas"},
      // Escapes already valid stay; a lone percent sign does not.
      {"https://example.test/a%20b%c3%a9", "https://example.test/a%20b%c3%a9"},
      {"https://example.test/100%", "https://example.test/100%25"},
      {"https://example.test/%2", "https://example.test/%252"},
      {"https://example.test/%zz", "https://example.test/%25zz"},
      // Delimiters, the fragment and the letter case of the scheme are the page's.
      {"HTTPS://ana:x@[::1]:8443/p;q?a=1&b=(2)*+,!$'#frag~-._",
       "HTTPS://ana:x@[::1]:8443/p;q?a=1&b=(2)*+,!$'#frag~-._"},
      {"mailto:ana@example.test?subject=hola y adiós",
       "mailto:ana@example.test?subject=hola%20y%20adi%C3%B3s"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(encode_link(c.link), c.handed);
    // Encoding twice changes nothing more.
    EXPECT_EQ(encode_link(c.handed), c.handed);
  }
}

class RecordingOpener final : public LinkOpener {
 public:
  explicit RecordingOpener(std::vector<std::string>& opened) : opened_(opened) {}
  Result<void> open(const std::string& url) override {
    opened_.push_back(url);
    return {};
  }

 private:
  std::vector<std::string>& opened_;
};

TEST(LinkEncoding, TheOpenerHandsTheSystemTheEncodedLink) {
  std::vector<std::string> opened;
  EncodingLinkOpener opener(std::make_unique<RecordingOpener>(opened));
  ASSERT_TRUE(opener.open("https://example.test/a \"b\"").ok());
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.test/a%20%22b%22"});
}

}  // namespace
}  // namespace qv::shell
