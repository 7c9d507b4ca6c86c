// The fallback under Wine, with the real toast sender (Wine has no toast classes)
// and a recording stand-in for the balloon: the notification goes to the balloon,
// whole, and once the toast classes turned out to be absent the toast is not tried
// again; a passing fault is tried again next time.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/win32/notifications/notifier.h"
#include "shell/win32/notifications/toast_notifier.h"
#include "shell/win32/os/com.h"
#include "support/counted_activation.h"

namespace qv::shell::win32 {
namespace {

using test::CountedActivation;

struct RecordingNotifier final : Notifier {
  std::vector<std::pair<std::string, std::string>> shown;
  Result<void> answer;
  Result<void> notify(const std::string& title, const std::string& body) override {
    shown.emplace_back(title, body);
    return answer;
  }
};

class FallbackNotifierTest : public testing::Test {
 protected:
  ComScope com_;
  CountedActivation counted_;
};

TEST_F(FallbackNotifierTest, HandsTheNotificationWholeToTheBalloonAndStaysThere) {
  auto balloon = std::make_unique<RecordingNotifier>();
  RecordingNotifier& shown = *balloon;
  FallbackNotifier notifier(
      std::make_unique<ToastNotifier>("com.mirtalo.messenger", counted_.activation()),
      std::move(balloon));
  const std::string body(240, 'x');
  ASSERT_TRUE(notifier.notify("Ana <3", body).ok());
  ASSERT_TRUE(notifier.notify("Luis", "Adiós & hasta luego").ok());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Ana <3", body}, {"Luis", "Adiós & hasta luego"}};
  EXPECT_EQ(shown.shown, expected);
  // The second went straight to the balloon.
  EXPECT_EQ(counted_.factories, 1);
}

TEST_F(FallbackNotifierTest, AnswersWithTheBalloonsResult) {
  auto balloon = std::make_unique<RecordingNotifier>();
  balloon->answer = fail("no hay icono en el área de notificación para el aviso");
  FallbackNotifier notifier(
      std::make_unique<ToastNotifier>("com.mirtalo.messenger", counted_.activation()),
      std::move(balloon));
  auto result = notifier.notify("Ana", "Hola");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no hay icono en el área de notificación para el aviso");
}

TEST_F(FallbackNotifierTest, TriesTheToastAgainAfterAPassingFault) {
  counted_.fault = E_ACCESSDENIED;
  auto balloon = std::make_unique<RecordingNotifier>();
  RecordingNotifier& shown = *balloon;
  FallbackNotifier notifier(
      std::make_unique<ToastNotifier>("com.mirtalo.messenger", counted_.activation()),
      std::move(balloon));
  ASSERT_TRUE(notifier.notify("Ana", "Hola").ok());
  ASSERT_TRUE(notifier.notify("Ana", "Hola otra vez").ok());
  EXPECT_EQ(shown.shown.size(), 2u);
  EXPECT_EQ(counted_.factories, 2);
}

}  // namespace
}  // namespace qv::shell::win32
