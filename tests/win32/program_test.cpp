// The built program under Windows: it ends start-up at the main window, as any
// start-up failure does, after the first-run registration: without a web view runtime
// (Wine has none) naming what is missing.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/app_data_dir.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"
#include "support/child.h"

namespace qv::shell::win32 {
namespace {

struct Outcome {
  DWORD code = 0;
  std::string err;
};

// Runs the program with its standard error on a pipe; waits for it to end.
std::optional<Outcome> run_program(const std::wstring& exe) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  std::wstring command = test::quote_argument(exe);
  PROCESS_INFORMATION info{};
  BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &info);
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return std::nullopt;
  }
  Outcome out;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out.err.append(buffer, n);
  CloseHandle(read_end);
  WaitForSingleObject(info.hProcess, 30000);
  GetExitCodeProcess(info.hProcess, &out.code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return out;
}

std::optional<std::wstring> run_value(HKEY root) {
  wchar_t data[2048] = {};
  DWORD size = sizeof data - sizeof(wchar_t);
  DWORD type = 0;
  if (RegGetValueW(root, LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", L"Qorva Messenger",
                   RRF_RT_REG_SZ, &type, data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(data);
}

TEST(Program, EndsStartUpWithoutAWebViewRuntimeAfterTheFirstRunRegistration) {
  const std::wstring exe = widen(QORVA_WINDOWS_EXE).value();
  auto dir = app_data_dir_for("com.mirtalo.messenger");
  ASSERT_TRUE(dir.has_value());
  std::filesystem::remove_all(*dir);

  auto outcome = run_program(exe);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_NE(outcome->code, 0u);
  // Standard error is in text mode, as for every Windows program.
  EXPECT_EQ(outcome->err,
            "no se pudo iniciar Qorva Messenger: no se pudo crear la ventana principal: no se "
            "encontró el componente de vista web del sistema (no está instalado para este "
            "usuario ni para el equipo). Instale Microsoft Edge WebView2 Runtime, que se "
            "descarga en https://developer.microsoft.com/microsoft-edge/webview2/\r\n");

  // The first run switched start at login on (machine-wide: Wine's user may) and
  // left the marker with its one byte.
  wchar_t full[MAX_PATH];
  ASSERT_GT(GetFullPathNameW(exe.c_str(), MAX_PATH, full, nullptr), 0u);
  auto registered = run_value(HKEY_LOCAL_MACHINE);
  if (!registered) registered = run_value(HKEY_CURRENT_USER);
  ASSERT_TRUE(registered.has_value());
  EXPECT_EQ(*registered, L"\"" + std::wstring(full) + L"\" --minimized");
  std::ifstream marker(*dir / "autostart-default", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "1");
}

// A fixed-version runtime folder from the environment, holding a client whose entry
// point is missing: the main window is made, its engine cannot start, and the
// program ends saying so rather than stay with an empty window.
TEST(Program, EndsWhenTheWebViewEnvironmentCannotStart) {
  const std::wstring exe = widen(QORVA_WINDOWS_EXE).value();
  const auto folder = std::filesystem::temp_directory_path() /
                      (L"qv-program-runtime-" + std::to_wstring(GetCurrentProcessId()));
  const auto dll = folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
  std::filesystem::create_directories(dll.parent_path());
  std::filesystem::copy_file(widen(QV_FAKE_CLIENT_WITHOUT_ENTRY_DLL).value(), dll);
  ASSERT_TRUE(SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.c_str()));

  auto outcome = run_program(exe);
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->code, 1u);
  EXPECT_EQ(outcome->err.rfind("no se pudo iniciar el motor de páginas: el componente de vista "
                               "web del sistema no tiene la función "
                               "CreateWebViewEnvironmentWithOptionsInternal (",
                               0),
            0u)
      << outcome->err;
}

}  // namespace
}  // namespace qv::shell::win32
