// The toast sender under Wine, which has no toast classes: its failure is a value
// that names what is missing, and once the classes turned out to be absent it does
// not try again. The activations are counted on their way to the system's own
// calls (or answered with a chosen fault).
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "shell/win32/notifications/toast_notifier.h"
#include "shell/win32/os/com.h"
#include "support/counted_activation.h"

namespace qv::shell::win32 {
namespace {

using test::CountedActivation;

const std::regex kCode(R"(\(0x[0-9A-F]{8}\))");

class ToastNotifierTest : public testing::Test {
 protected:
  ComScope com_;
  CountedActivation counted_;
};

TEST_F(ToastNotifierTest, UnderWineTheApiIsAbsentAndEveryCallSaysSoWithoutTryingAgain) {
  ToastNotifier toast("com.mirtalo.messenger", counted_.activation());
  auto first = toast.notify("Ana", "Hola");
  ASSERT_FALSE(first.ok());
  EXPECT_NE(first.error().find("las notificaciones del sistema no están disponibles"),
            std::string::npos)
      << first.error();
  EXPECT_NE(first.error().find("Windows.UI.Notifications.ToastNotificationManager"),
            std::string::npos)
      << first.error();
  EXPECT_TRUE(std::regex_search(first.error(), kCode)) << first.error();
  EXPECT_TRUE(toast.api_absent());
  EXPECT_EQ(counted_.factories, 1);

  auto again = toast.notify("Ana", "¿Sigues ahí?");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), first.error());
  EXPECT_EQ(counted_.factories, 1);
  EXPECT_EQ(counted_.instances, 0);
}

TEST_F(ToastNotifierTest, OnlyAClassTheSystemLacksCountsAsAbsent) {
  struct Case {
    HRESULT fault;
    const char* code;
    bool absent;
  };
  const Case cases[] = {
      {REGDB_E_CLASSNOTREG, "0x80040154", true}, {CLASS_E_CLASSNOTAVAILABLE, "0x80040111", true},
      {E_NOTIMPL, "0x80004001", true},           {E_ACCESSDENIED, "0x80070005", false},
      {E_OUTOFMEMORY, "0x8007000E", false},
  };
  for (const Case& c : cases) {
    CountedActivation counted;
    counted.fault = c.fault;
    ToastNotifier toast("com.mirtalo.messenger", counted.activation());
    auto first = toast.notify("Ana", "Hola");
    ASSERT_FALSE(first.ok()) << c.code;
    EXPECT_NE(first.error().find(std::string("(") + c.code + ")"), std::string::npos)
        << first.error();
    EXPECT_EQ(toast.api_absent(), c.absent) << c.code;
    ASSERT_FALSE(toast.notify("Ana", "Hola").ok()) << c.code;
    // A passing fault is tried again; an absent class is not.
    EXPECT_EQ(counted.factories, c.absent ? 1 : 2) << c.code;
  }
}

}  // namespace
}  // namespace qv::shell::win32
