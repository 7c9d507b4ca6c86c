#include <gtest/gtest.h>

#include "shell/spelling.h"

namespace qv::shell {
namespace {

using Groups = std::vector<std::vector<std::string>>;

TEST(Spelling, ProgramLanguagesFirstThenTheUsersOwn) {
  struct Case {
    std::vector<std::string> user;
    Groups groups;
  };
  const std::vector<std::string> es = {"es"};
  const Case cases[] = {
      // No locale of the user's own: Spanish alone, by either usual name.
      {{"C"}, {{"es", "es_ES"}}},
      {{"C.UTF-8", "POSIX"}, {{"es", "es_ES"}}},
      {{}, {{"es", "es_ES"}}},
      // A Spanish speaker gets their own variant first, and no second group.
      {{"es_MX.UTF-8", "es_MX", "es.UTF-8", "es", "C"}, {{"es_MX", "es", "es_ES"}}},
      {{"es_ES.UTF-8"}, {{"es_ES", "es"}}},
      {{"es"}, {{"es", "es_ES"}}},
      // Anyone else gets their language after Spanish; only the first locale counts.
      {{"en_US.UTF-8", "en_US", "en", "C"}, {{"es", "es_ES"}, {"en_US", "en", "en_EN"}}},
      {{"pt_BR", "es_AR"}, {{"es", "es_ES"}, {"pt_BR", "pt", "pt_PT"}}},
      {{"de"}, {{"es", "es_ES"}, {"de", "de_DE"}}},
      // Spelled other ways, or with encoding and modifier.
      {{"fr-CA"}, {{"es", "es_ES"}, {"fr_CA", "fr", "fr_FR"}}},
      {{"ca_ES.UTF-8@valencia"}, {{"es", "es_ES"}, {"ca_ES", "ca", "ca_CA"}}},
      {{"EN_gb"}, {{"es", "es_ES"}, {"en_GB", "en", "en_EN"}}},
      {{"es_419.UTF-8"}, {{"es_419", "es", "es_ES"}}},
      {{"ast_ES"}, {{"es", "es_ES"}, {"ast_ES", "ast"}}},
      // What is no locale name is skipped for the next one.
      {{"", "x", "english", "en_", "en_USA", "e1_US", "../es", "it_IT"},
       {{"es", "es_ES"}, {"it_IT", "it"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelling_candidates(es, c.user), c.groups) << ::testing::PrintToString(c.user);
  }
}

TEST(Spelling, EveryProgramLanguageOnceAndItsOwnCountry) {
  EXPECT_EQ(spelling_candidates({"es_ES", "ca", "es"}, {"ca_AD"}),
            (Groups{{"es_ES", "es"}, {"ca_AD", "ca", "ca_CA"}}));
  EXPECT_EQ(spelling_candidates({}, {"C"}), Groups{});
  EXPECT_EQ(spelling_candidates({}, {"nl_BE"}), (Groups{{"nl_BE", "nl", "nl_NL"}}));
  EXPECT_EQ(spelling_candidates({"no válido", "es"}, {}), (Groups{{"es", "es_ES"}}));
}

}  // namespace
}  // namespace qv::shell
