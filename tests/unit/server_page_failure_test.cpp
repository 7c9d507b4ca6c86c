/*
 * Checks which failed addresses connection_page_after_failure answers with a connection page
 * address and which it declines. The first test joins each expected query to kConnection, so a
 * table row holds only the list of failed servers, made from the address that failed and the list
 * in the address shown before. The second keeps the shown page fixed and varies the failed
 * address, expecting an empty optional.
 */
#include <gtest/gtest.h>

#include "server_page_failure.h"

namespace qv {
namespace {

// Order carries meaning: a failure of the first host is listed as primary, one of the second as
// secondary.
const ServerHosts kHosts{"app.qorva.example", "backup.qorva.example"};
constexpr const char* kPrimaryPage = "https://app.qorva.example/";
constexpr const char* kConnection = "qorva://localhost/index.html";

TEST(ServerPageFailure, LeadsBackToTheConnectionPageNamingTheFailedServers) {
  struct Case {
    const char* failed;
    const char* shown;
    const char* expected;
  };
  const Case cases[] = {
      // A page shown until then that is no connection page starts a new list.
      {"https://app.qorva.example/", kPrimaryPage, "?failed=primary"},
      {"https://app.qorva.example/chat?id=7#m", "https://app.qorva.example/", "?failed=primary"},
      {"https://backup.qorva.example/", "https://backup.qorva.example/?failed=primary",
       "?failed=secondary"},
      {"https://APP.qorva.example:443/", "", "?failed=primary"},
      // The connection page's own list goes on, in the servers' order.
      {"https://backup.qorva.example/", "qorva://localhost/index.html?failed=primary",
       "?failed=primary,secondary"},
      {"https://app.qorva.example/", "qorva://localhost/index.html?failed=secondary",
       "?failed=primary,secondary"},
      {"https://app.qorva.example/", "qorva://localhost/index.html", "?failed=primary"},
      {"https://app.qorva.example/", "qorva://localhost/index.html?failed=primary",
       "?failed=primary"},
      // Only the two names count; anything else in the list is dropped.
      {"https://app.qorva.example/",
       "qorva://localhost/index.html?failed=x,,secondary,https://evil.example",
       "?failed=primary,secondary"},
      {"https://app.qorva.example/", "qorva://localhost/index.html?failed=SECONDARY",
       "?failed=primary"},
      {"https://app.qorva.example/", "qorva://localhost/index.html?failed=secondary&x=1",
       "?failed=primary,secondary"},
      {"https://app.qorva.example/", "qorva://localhost/toast.html?failed=secondary",
       "?failed=primary"},
      {"https://app.qorva.example/", "qorva://localhost/index.html?other=secondary",
       "?failed=primary"},
  };
  for (const auto& c : cases) {
    auto page = connection_page_after_failure(kHosts, c.failed, c.shown);
    ASSERT_TRUE(page.has_value()) << c.failed << " shown " << c.shown;
    EXPECT_EQ(*page, std::string(kConnection) + c.expected) << c.failed << " shown " << c.shown;
  }
}

TEST(ServerPageFailure, PagesOfAnythingElseAreLeftToTheEngine) {
  // Scheme, host and port must all match; the sub. and .evil.test rows would pass a mere suffix or
  // prefix comparison of the host.
  const char* cases[] = {
      "https://app.qorva.example:8443/",  // another origin on the same host
      "http://app.qorva.example/",
      "https://sub.app.qorva.example/",
      "https://app.qorva.example.evil.test/",
      "https://example.org/",
      "qorva://localhost/index.html",
      "about:blank",
      "",
      "no es una dirección",
  };
  for (const char* failed : cases) {
    EXPECT_FALSE(connection_page_after_failure(kHosts, failed, kPrimaryPage).has_value()) << failed;
  }
}

}  // namespace
}  // namespace qv
