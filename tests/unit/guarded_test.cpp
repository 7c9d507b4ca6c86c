/*
 * Tests guarded, which runs a piece of work and lets nothing it throws escape: the caller gets a
 * fallback value, and stderr gets one line with the place and the reason. Each test captures
 * stderr around the calls and compares it whole, so an extra or missing line fails.
 */
#include "shell/guarded.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::shell {
namespace {

// Has no what() to print, so the reported reason is the fixed "excepción desconocida".
struct NotStandard {};

struct Case {
  const char* name;
  std::function<int()> work;
  std::string reported;  // what stderr gets
};

TEST(Guarded, ReturnsTheFallbackAndReportsOneLineForWhateverIsThrown) {
  // Byte 200 is the first half of the "é": the expected line keeps the 199 letters before it and
  // drops the whole character.
  const std::string cut = std::string(199, 'x') + "\xC3\xA9" + "tail";
  // Each line break or tab becomes one space, so \r\t leaves two.
  const std::vector<Case> cases = {
      {"standard", []() -> int { throw std::runtime_error("sin red"); },
       "fallo en lugar: sin red\n"},
      {"a type error of the JSON reader",
       [] { return static_cast<int>(nlohmann::json(1).get<std::string>().size()); },
       "fallo en lugar: [json.exception.type_error.302] type must be string, but is number\n"},
      {"not a std::exception", []() -> int { throw NotStandard{}; },
       "fallo en lugar: excepción desconocida\n"},
      {"an int", []() -> int { throw 7; }, "fallo en lugar: excepción desconocida\n"},
      {"lines and tabs", []() -> int { throw std::runtime_error("uno\ndos\r\ttres"); },
       "fallo en lugar: uno dos  tres\n"},
      // Cut at 200 bytes, which would split the two bytes of the "é".
      {"long", [cut]() -> int { throw std::runtime_error(cut); },
       "fallo en lugar: " + std::string(199, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    int got = guarded("lugar", -1, c.work);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.reported);
    EXPECT_EQ(got, -1);
  }
}

TEST(Guarded, ReturnsTheValueAndReportsNothingWhenNothingIsThrown) {
  testing::internal::CaptureStderr();
  // The fallback differs from what the work returns, so handing back the fallback by mistake would
  // show.
  EXPECT_EQ(guarded("lugar", false, [] { return true; }), true);
  int runs = 0;
  guarded("lugar", [&runs] { ++runs; });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(runs, 1);
}

TEST(Guarded, WorkWithoutAValueIsCaughtToo) {
  testing::internal::CaptureStderr();
  // Work without a value takes no fallback; control simply comes back and the second call runs.
  guarded("sin valor", [] { throw NotStandard{}; });
  guarded("sin valor", [] { throw std::logic_error("roto"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "fallo en sin valor: excepción desconocida\nfallo en sin valor: roto\n");
}

}  // namespace
}  // namespace qv::shell
