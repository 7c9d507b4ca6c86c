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

}  // namespace
}  // namespace qv::shell::win32
