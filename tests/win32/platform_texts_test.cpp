// The Windows build speaks of Windows and of the clock beside the tray, as before.
#include <gtest/gtest.h>

#include "platform_texts.h"

namespace qv {
namespace {

TEST(PlatformTexts, TheWindowsBuildTakesTheWindowsTable) {
  EXPECT_EQ(&kPlatformTexts, &kWindowsTexts);
  EXPECT_STREQ(kPlatformTexts.autostart_item, "Iniciar con Windows");
  EXPECT_STREQ(kPlatformTexts.tray_hint_body,
               "Está en la bandeja, junto al reloj. Haz clic en el icono para volver.");
}

}  // namespace
}  // namespace qv
