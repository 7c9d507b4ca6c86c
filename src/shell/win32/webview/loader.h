// Finds the system web view runtime and starts its environment, on our own (the
// vendor's loader DLL is not used): the fixed-version folder the environment names,
// else the stable channel's registration, per user before machine-wide.
#pragma once

#include <windows.h>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "webview_abi.h"

namespace qv::shell::win32 {

// major.minor.build.patch
struct RuntimeVersion {
  std::array<std::uint32_t, 4> parts{};

  auto operator<=>(const RuntimeVersion&) const = default;
  std::string text() const;
};

// Four dot-separated decimal numbers and nothing else.
std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text);

// Older runtimes are skipped. Every interface in webview_abi.h is in this one: the
// newest of them, the permission answer kept for the session only, came with 111
// (custom schemes, which serve the shipped pages, with 110).
inline constexpr RuntimeVersion kMinimumRuntime{{111, 0, 1661, 34}};

// The variable that names a fixed-version runtime folder.
inline constexpr wchar_t kFixedRuntimeVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
// Where the stable channel's installer records its version folder (in the 32-bit
// view of the registry), under the value kRuntimeValue.
inline constexpr wchar_t kRuntimeKey[] =
    LR"(Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5})";
inline constexpr wchar_t kRuntimeValue[] = L"EBWebView";

// What a user without a runtime that counts is told to install, and where.
inline constexpr char kRuntimeInstallHint[] =
    "Instale Microsoft Edge WebView2 Runtime, que se descarga en "
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// As the runtime's entry point counts them.
enum class RuntimeKind : std::int32_t { Installed = 0, FixedVersion = 1 };

struct Runtime {
  RuntimeKind kind = RuntimeKind::Installed;
  std::wstring folder;                    // the version folder, or the fixed-version folder
  std::wstring client_dll;                // inside it; known to exist
  std::optional<RuntimeVersion> version;  // of an installed runtime
};

// The runtime to use, or why there is none (in Spanish, naming what is missing;
// where no installed runtime counts, ending in ". " and kRuntimeInstallHint).
Result<Runtime> find_runtime();

// Loads the runtime's client DLL (kept loaded for the life of the process) and asks
// it for an environment; `handler` hears the outcome. `user_data_folder` may be null
// (the runtime's default), as may `options`.
Result<void> create_environment(
    const Runtime& runtime, const wchar_t* user_data_folder, IUnknown* options,
    webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace qv::shell::win32
