// The built program under Wine with no runtime that serves, and nobody reading its
// standard error (as when it is started from the desktop or at logon): the reason in
// an error box, and the program's end with code 1 once the box is closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "shell/win32/os/wide.h"
#include "support/fake_runtime_registration.h"
#include "support/program_process.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

// Starts the built program with runtimes it cannot use and reads the error box it shows. The
// fixture gives each test a temporary folder and clears the other ways to a runtime: the
// environment variable and the fake registration. The test then goes through a table of cases,
// registering a version folder prepared to fail in one way, starting the program without standard
// streams, comparing the box's text, and closing the box to see the exit code. Registration
// outlives a case, so it is undone before each one and again at the end.
class ProgramWithoutAUsableRuntime : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / (L"qv-no-runtime-" + std::to_wstring(GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(GetTickCount64()));
    fs::create_directories(root_);
    // The child inherits this environment, and a folder left in the variable could be used in
    // place of the registered one.
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  }
  void TearDown() override {
    test::unregister_fake_runtime();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
};

// What goes in the version folder: the working fake client, no DLL at all, or a DLL lacking the
// entry function.
enum class Client { StandIn, None, WithoutEntry };

TEST_F(ProgramWithoutAUsableRuntime, SaysWhyInABoxAndWhatToInstall) {
  const std::wstring install =
      L". Instale Microsoft Edge WebView2 Runtime, que se descarga en "
      L"https://developer.microsoft.com/microsoft-edge/webview2/";
  // The text must start with begins and contain names. With hint it must also end with the install
  // advice; without it, the runtime must not be mentioned.
  struct Case {
    const char* name;
    const wchar_t* version;  // of the registered version folder; none registered without
    Client client;
    std::wstring begins;
    std::wstring names;
    bool hint;
  };
  const std::wstring program =
      L"no se pudo iniciar Qorva Messenger: no se pudo crear la ventana "
      L"principal: no se encontró el componente de vista web del sistema (";
  // The first case registers nothing, so its client is never looked at. The second has a working
  // client and fails on its version alone, 110 being below 111.
  const Case cases[] = {
      {"none installed", nullptr, Client::StandIn, program,
       L"no está instalado para este usuario ni para el equipo)", true},
      {"too old", L"110.0.1587.41", Client::StandIn, program,
       L", se necesita la 111.0.1661.34 o posterior)", true},
      {"its client missing", L"143.0.3650.58", Client::None, program,
       L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll)", true},
      {"its client without the entry point", L"143.0.3650.58", Client::WithoutEntry,
       L"no se pudo iniciar el motor de páginas: el componente de vista web del sistema no tiene "
       L"la función CreateWebViewEnvironmentWithOptionsInternal (",
       L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll)", false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::unregister_fake_runtime();
    if (c.version != nullptr) {
      // Two cases share version 143.0.3650.58; the index keeps them apart, as 1\143.0.3650.58 and
      // 2\143.0.3650.58.
      const fs::path folder = root_ / std::to_wstring(index++) / c.version;
      const fs::path dll = folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
      // The folders are made for Client::None too, so that just the DLL is missing.
      fs::create_directories(dll.parent_path());
      if (c.client == Client::StandIn) {
        fs::copy_file(test::fake_runtime_folder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll",
                      dll);
      } else if (c.client == Client::WithoutEntry) {
        fs::copy_file(widen(QV_FAKE_CLIENT_WITHOUT_ENTRY_DLL).value(), dll);
      }
      ASSERT_TRUE(test::register_runtime_folder(folder.wstring()));
    }

    test::ProgramProcess program;
    ASSERT_TRUE(program.start(test::ProgramProcess::Streams::None));
    // #32770 is the window class of system dialogs, message boxes included; the title tells this
    // one apart.
    HWND box = program.wait_for_first_input_wait(L"#32770", L"Qorva Messenger", 30000);
    ASSERT_NE(box, nullptr) << "no error box; the program ended with "
                            << program.wait(0).value_or(STILL_ACTIVE);
    // A message box's text is its static control.
    const std::wstring text = test::dialog_item_text(box, 0xFFFF);
    const std::string shown = narrow(text).value_or("(ilegible)");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind(c.begins, 0), 0u) << shown;
    EXPECT_NE(text.find(c.names), std::wstring::npos) << shown;
    if (c.hint) {
      EXPECT_TRUE(text.ends_with(install)) << shown;
    } else {
      EXPECT_EQ(text.find(L"WebView2 Runtime"), std::wstring::npos) << shown;
    }
    // Until it is closed, the program waits.
    EXPECT_EQ(program.wait(0), std::nullopt);
    // Closing the box lets the program go on to its end, with the failure code 1.
    PostMessageW(box, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.wait(30000), std::optional<DWORD>(1));
  }
}

}  // namespace
}  // namespace qv::shell::win32
