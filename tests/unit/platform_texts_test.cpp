#include <gtest/gtest.h>

#include <string>

#include "platform_texts.h"

namespace qv {
namespace {

TEST(PlatformTexts, EachPlatformSaysWhatIsTrueThere) {
  // The Windows build keeps its texts to the letter.
  EXPECT_STREQ(kWindowsTexts.autostart_item, "Iniciar con Windows");
  EXPECT_STREQ(kWindowsTexts.tray_hint_body,
               "Está en la bandeja, junto al reloj. Haz clic en el icono para volver.");
  EXPECT_STREQ(kLinuxTexts.autostart_item, "Iniciar al abrir la sesión");
  EXPECT_STREQ(kLinuxTexts.tray_hint_body,
               "Sigue en la bandeja del sistema. Haz clic en su icono para volver.");
  // A Linux desktop has no Windows to start with, and its tray need not be by a clock.
  for (const char* text : {kLinuxTexts.autostart_item, kLinuxTexts.tray_hint_body}) {
    for (const char* wrong : {"Windows", "reloj"}) {
      EXPECT_EQ(std::string(text).find(wrong), std::string::npos) << text;
    }
  }
  EXPECT_EQ(&kPlatformTexts, &kLinuxTexts);
}

}  // namespace
}  // namespace qv
