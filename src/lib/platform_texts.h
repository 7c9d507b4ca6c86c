// Texts that speak of the desktop the program runs on: one table per platform,
// and the build takes its own.
#pragma once

namespace qv {

struct PlatformTexts {
  const char* autostart_item;  // the tray menu's check item for the start at login
  const char* tray_hint_body;  // the hint shown the first time the window goes to the tray
};

inline constexpr PlatformTexts kWindowsTexts{
    "Iniciar con Windows",
    "Está en la bandeja, junto al reloj. Haz clic en el icono para volver.",
};

// Panels put the tray anywhere, and the start entry runs at every session's login.
inline constexpr PlatformTexts kLinuxTexts{
    "Iniciar al abrir la sesión",
    "Sigue en la bandeja del sistema. Haz clic en su icono para volver.",
};

#ifdef _WIN32
inline constexpr const PlatformTexts& kPlatformTexts = kWindowsTexts;
#else
inline constexpr const PlatformTexts& kPlatformTexts = kLinuxTexts;
#endif

}  // namespace qv
