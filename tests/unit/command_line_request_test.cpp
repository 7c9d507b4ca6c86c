/*
 * Checks which command lines run the program and which only ask for a printed answer. One function
 * sorts the argument list into run, help or version; the other gives the text to print, built from
 * the names and version in AppSettings.
 */
#include <gtest/gtest.h>

#include "app_settings.h"
#include "command_line_request.h"

namespace qv {
namespace {

// An empty list has not even a program path, and still means run.
TEST(CommandLineRequest, HelpAndVersionAreDecidedByTheFirstOfThem) {
  using R = CommandLineRequest;
  struct Case {
    std::vector<std::string> args;
    R request;
  };
  const Case cases[] = {
      {{}, R::run},
      {{"qorva-messenger"}, R::run},
      {{"qorva-messenger", "--minimized"}, R::run},
      {{"qorva-messenger", "--help"}, R::help},
      {{"qorva-messenger", "--version"}, R::version},
      {{"qorva-messenger", "--minimized", "--help"}, R::help},
      {{"qorva-messenger", "--version", "--minimized"}, R::version},
      {{"qorva-messenger", "--help", "--version"}, R::help},
      {{"qorva-messenger", "--version", "--help"}, R::version},
      // A switch this version does not know neither starts nor stops anything itself.
      {{"qorva-messenger", "--otra-cosa"}, R::run},
      {{"qorva-messenger", "--otra-cosa", "--version"}, R::version},
      // Only the exact switches count, never the program path.
      {{"--help"}, R::run},
      {{"qorva-messenger", "-h"}, R::run},
      {{"qorva-messenger", "--Help"}, R::run},
      {{"qorva-messenger", "--help=1"}, R::run},
      {{"qorva-messenger", "--version "}, R::run},
      {{"qorva-messenger", std::string("--help\xef\xbf\xbd")}, R::run},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_command_line(c.args), c.request) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLineRequest, AnswersComeFromTheProgramsIdentity) {
  AppSettings app = make_settings({"a.example", "b.example"}, false);
  EXPECT_EQ(command_line_answer({"qorva-messenger", "--version"}, app),
            std::optional<std::string>("Qorva Messenger 1.0.0\n"));

  auto help = command_line_answer({"qorva-messenger", "--help"}, app);
  ASSERT_TRUE(help);
  // rfind from position 0 can match only at the start, so this is a starts-with test.
  EXPECT_EQ(help->rfind("Uso: qorva-messenger [--minimized] [--help] [--version]\n", 0), 0u)
      << *help;
  // The newline and the two blanks tie each match to the switch's own line, since the usage line
  // names the same switches in brackets.
  for (const char* line : {"\n  --minimized  ", "\n  --help  ", "\n  --version  "}) {
    EXPECT_NE(help->find(line), std::string::npos) << line;
  }
  EXPECT_EQ(help->back(), '\n');

  // Another build's identity shows through.
  app.product_name = "Otro";
  // The package name shows in the usage line and the product name in the version line, so both are
  // changed.
  app.package_name = "otro";
  app.version = *SemanticVersion::parse("2.3.4-beta.1");
  EXPECT_EQ(command_line_answer({"otro", "--version"}, app),
            std::optional<std::string>("Otro 2.3.4-beta.1\n"));
  EXPECT_EQ(command_line_answer({"otro", "--help"}, app)->rfind("Uso: otro [", 0), 0u);

  // nullopt, not an empty string, marks a command line that has nothing to print.
  EXPECT_EQ(command_line_answer({"qorva-messenger", "--minimized"}, app), std::nullopt);
}

}  // namespace
}  // namespace qv
