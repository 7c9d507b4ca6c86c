/*
 * Tests may_navigate, which decides from an address's scheme, and for about: from its page,
 * whether a frame may go there. Each address is asked for the main frame and for an inner one;
 * whatever the main frame may open, an inner one may too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/navigation_schemes.h"

namespace qv::shell {
namespace {

TEST(NavigationSchemes, OnlyTheWebOurPagesAndAFramesOwnDocuments) {
  struct Case {
    std::string url;
    bool main;
    bool inner;
  };
  // Schemes are compared whole and without regard to case: HTTP passes, httpsx and http+unix do
  // not. about:blank may carry a fragment, while about:blanket is another page. srcdoc, data: and
  // blob: are for inner frames only.
  const std::vector<Case> cases = {
      {"https://app.qorva.example/", true, true},
      {"HTTP://example.test/a", true, true},
      {"qorva://localhost/connection.html", true, true},
      {"about:blank", true, true},
      {"about:blank#x", true, true},
      {"about:config", false, false},
      {"about:blanket", false, false},
      {"about:srcdoc", false, true},
      {"about:srcdocs", false, false},
      {"data:text/html,<p>hola</p>", false, true},
      {"blob:https://app.qorva.example/1234", false, true},
      // What the system would hand to another program.
      {"ms-msdt:/id PCWDiagnostic", false, false},
      {"search-ms:query=x&crumb=location:\\\\host\\share", false, false},
      {"file:///C:/Windows/System32/calc.exe", false, false},
      {"FILE://host/share", false, false},
      {"javascript:alert(1)", false, false},
      {"mailto:ana@example.test", false, false},
      {"tel:+34123", false, false},
      {"httpsx://example.test/", false, false},
      {"http+unix://example.test/", false, false},
      // Not an absolute address at all.
      {"", false, false},
      {"//example.test/", false, false},
      {":https://", false, false},
      {"1http://example.test/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(may_navigate(c.url, FrameKind::Main), c.main);
    EXPECT_EQ(may_navigate(c.url, FrameKind::Inner), c.inner);
  }
}

}  // namespace
}  // namespace qv::shell
