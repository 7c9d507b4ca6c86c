// Links through the shell's open action reach the handler registered for their
// scheme byte for byte; nothing in between splits or interprets them.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/win32/link_opener.h"
#include "shell/win32/os/executable_path.h"
#include "shell/win32/os/wide.h"
#include "support/child.h"
#include "support/url_handler.h"

namespace qv::shell::win32 {
namespace {

// Checks that an opened link arrives as the exact bytes given to `open`. The test program
// registers itself as the handler of three schemes, so opening a link starts another copy of it in
// the record-link mode, which writes its argument to a file and sets the event named here. The
// test must create the event before the first open, because the child only opens an existing one.
constexpr wchar_t kRecorded[] = L"Local\\qv-prueba-enlace-recibido";

// The registered handler: writes the argument it was given, then signals.
const bool registered = test::register_child("record-link", [](const std::vector<std::string>& a) {
  if (a.size() != 2) return 2;
  {
    // The inner block closes the stream, and so flushes it, before the event tells the test to
    // read the file.
    std::ofstream out(a[0], std::ios::binary | std::ios::trunc);
    out << a[1];
  }
  HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, kRecorded);
  if (done == nullptr) return 3;
  SetEvent(done);
  CloseHandle(done);
  return 0;
});

TEST(ShellLinkOpener, HandsTheUrlUnchangedToTheRegisteredHandler) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring out = std::wstring(temp) + L"qv-enlace.txt";
  const std::wstring handler = test::quote_argument(executable_path()) +
                               L" --qv-child record-link " + test::quote_argument(out) + L" \"%1\"";
  for (const wchar_t* scheme : {L"https", L"http", L"mailto"})
    test::register_url_handler(scheme, handler);

  // Auto-reset and initially unset: a successful wait clears it, so the next link waits for its
  // own signal.
  HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, kRecorded);
  ASSERT_NE(recorded, nullptr);
  const char* urls[] = {
      "https://example.test/a?b=1&c=2|x^y%20z;(w)",
      "HTTP://EXAMPLE.TEST/Mayúsculas",
      "mailto:ana@example.test?subject=hola&body=qu%C3%A9",
  };
  ShellLinkOpener opener;
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    // Without this, a file left by the previous link could be read in place of a new one.
    DeleteFileW(out.c_str());
    auto opened = opener.open(url);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_EQ(WaitForSingleObject(recorded, 20000), WAIT_OBJECT_0);
    std::ifstream in(std::filesystem::path(out), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), url);
  }
  CloseHandle(recorded);
  DeleteFileW(out.c_str());
}

TEST(ShellLinkOpener, ASchemeWithoutHandlerFailsWithTheSystemsText) {
  ShellLinkOpener opener;
  auto opened = opener.open("qv-sin-programa-asociado:algo");
  ASSERT_FALSE(opened.ok());
  EXPECT_FALSE(opened.error().empty());
}

}  // namespace
}  // namespace qv::shell::win32
