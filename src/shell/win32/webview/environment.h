// The web view's environment, one for every window of the program: started when
// the first window asks for it, then shared. Windows that ask while it starts are
// told when it is there, in the order they asked.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.h"
#include "shell/win32/os/com.h"
#include "shell/win32/webview/environment_options.h"
#include "webview_abi.h"

namespace qv::shell::win32 {

class WebViewEnvironment {
 public:
  // Null: the environment could not start (the reason went to stderr).
  using Ready = std::function<void(webview::ICoreWebView2Environment*)>;

  // failed hears why the environment could not start, once, after its waiters.
  WebViewEnvironment(EnvironmentSettings settings,
                     std::optional<std::filesystem::path> user_data_folder,
                     std::function<void(const std::string&)> failed = {});

  // Whether a runtime is installed; the loader's reason when none is.
  Result<void> available();
  // Starts the environment the first time; ready runs once it is there (at once
  // when it already is), on the UI thread.
  void when_ready(Ready ready);
  // After the browser process ended: the next window starts a new one.
  void reset();

 private:
  void started(HRESULT result, webview::ICoreWebView2Environment* environment,
               std::string why = {});

  EnvironmentSettings settings_;
  std::optional<std::filesystem::path> user_data_folder_;
  enum class State { Idle, Starting, Ready, Failed } state_ = State::Idle;
  Com<webview::ICoreWebView2Environment> environment_;
  // Held while the environment lives: the runtime may ask the options again, and the
  // handler waits for its answer.
  Com<webview::ICoreWebView2EnvironmentOptions> options_;
  Com<webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler_;
  std::vector<Ready> waiting_;
  std::function<void(const std::string&)> failed_;
};

}  // namespace qv::shell::win32
