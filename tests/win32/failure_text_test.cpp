// The failure texts that give the system's reason, as users read them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

TEST(FailureText, WritesTheSystemsReasonAndAnHresultsCodeInHex) {
  const std::string denied = system_message(ERROR_ACCESS_DENIED);
  ASSERT_NE(denied.rfind("error 0x", 0), 0u) << "the system has a message for it";
  EXPECT_EQ(error_text("no se pudo abrir", ERROR_ACCESS_DENIED), "no se pudo abrir: " + denied);

  EXPECT_EQ(hresult_text("no se pudo activar", REGDB_E_CLASSNOTREG),
            "no se pudo activar (0x80040154)");
  EXPECT_EQ(hresult_text("no se pudo activar", E_ACCESSDENIED), "no se pudo activar (0x80070005)");

  EXPECT_EQ(hresult_text_with_message("no se pudo guardar", E_ACCESSDENIED),
            "no se pudo guardar (0x80070005, " + system_message(E_ACCESSDENIED) + ")");
  // A code of no facility the system knows: the code alone.
  const long unknown = static_cast<long>(0xA0FF1234);
  EXPECT_EQ(system_message(static_cast<std::uint32_t>(unknown)), "error 0xa0ff1234");
  EXPECT_EQ(hresult_text_with_message("no se pudo guardar", unknown),
            "no se pudo guardar (0xA0FF1234)");
}

// The system keeps texts whose inserts a caller fills in; fetched without arguments
// they must not show the bare placeholder.
TEST(FailureText, SystemTextsComeWithoutTheirInserts) {
  for (std::uint32_t code : {static_cast<std::uint32_t>(ERROR_BAD_EXE_FORMAT),
                             static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND),
                             static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND)}) {
    const std::string text = system_message(code);
    SCOPED_TRACE(text);
    ASSERT_NE(text.rfind("error 0x", 0), 0u) << "the system has a message for " << code;
    EXPECT_EQ(text.find('%'), std::string::npos);
  }
  const std::string bad = error_text("cliente.dll", ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(bad.find("%1"), std::string::npos) << bad;
}

TEST(FailureText, InsertsGoWithTheSpaceTheyLeave) {
  struct Case {
    const wchar_t* message;
    const wchar_t* text;
  };
  const Case cases[] = {
      {L"Bad EXE format for %1.", L"Bad EXE format for."},
      {L"%1 is not a valid Win32 application.", L"is not a valid Win32 application."},
      {L"Copy %1 to %2 failed.", L"Copy to failed."},
      {L"Value %12 out of range", L"Value out of range"},
      {L"Needs %1!s! now", L"Needs now"},
      {L"100%% done%.", L"100% done."},
      {L"first%nsecond", L"first second"},
      {L"kept%0 dropped", L"kept"},
      {L"no inserts", L"no inserts"},
      {L"ends in %", L"ends in %"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_inserts(c.message), c.text) << narrow(c.message).value();
  }
}

}  // namespace
}  // namespace qv::shell::win32
