// What the program asks of the engine's environment before it starts: the browser
// arguments, the language of its own texts and the local origin's scheme. The
// runtime reads them through the environment-options interfaces of our object.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "shell/win32/os/com.h"
#include "webview_abi.h"

namespace qv::shell::win32 {

struct EnvironmentSettings {
  std::wstring browser_arguments;
  std::wstring language = L"es";
  // Served by the program; secure, with an authority ("qorva://localhost/...").
  std::vector<std::wstring> schemes;
};

// The browser's command-line arguments for a test proxy ("http://127.0.0.1:PORT"),
// none for no proxy; a proxy with spaces, quotes or controls would split the line.
Result<std::wstring> browser_arguments(std::optional<std::string_view> test_proxy);

// The options object, with one reference for the caller.
Com<webview::ICoreWebView2EnvironmentOptions> make_environment_options(
    const EnvironmentSettings& settings);

}  // namespace qv::shell::win32
