// The web view's environment, one for every window of the program: started when
// the first window asks for it, then shared. Windows that ask while it starts are
// told when it is there, in the order they asked.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/engine_recovery.h"
#include "shell/result.h"
#include "shell/win32/os/com.h"
#include "shell/win32/webview/environment_options.h"
#include "webview_abi.h"

namespace qv::shell::win32 {

class WebViewEnvironment {
 public:
  // Null: the environment could not start (the reason went to stderr).
  using Ready = std::function<void(webview::ICoreWebView2Environment*)>;

  // Runs a task on the UI thread after a wait.
  using Later = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

  // failed hears why the environment could not start, once, after its waiters.
  WebViewEnvironment(EnvironmentSettings settings,
                     std::optional<std::filesystem::path> user_data_folder, Later later,
                     std::function<void(const std::string&)> failed = {},
                     RecoveryPolicy policy = {});

  // Whether a runtime is installed; the loader's reason when none is.
  Result<void> available();
  // Starts the environment the first time; ready runs once it is there (at once
  // when it already is), on the UI thread.
  void when_ready(Ready ready);
  // The browser process of which ended. The first window to tell counts it: a new
  // environment starts after the policy's wait, or none when it gives up. Later
  // reports of the same one change nothing.
  void lost(webview::ICoreWebView2Environment* which);
  // No new environment until retry: the windows show their notice.
  bool gave_up() const { return state_ == State::GaveUp; }
  // The user asked to try again: a fresh environment, counted afresh.
  void retry();

 private:
  void start();
  void started(HRESULT result, webview::ICoreWebView2Environment* environment,
               std::string why = {});

  EnvironmentSettings settings_;
  std::optional<std::filesystem::path> user_data_folder_;
  // Waiting: for the wait after a lost browser to pass.
  enum class State { Idle, Waiting, Starting, Ready, Failed, GaveUp } state_ = State::Idle;
  Com<webview::ICoreWebView2Environment> environment_;
  // Held while the environment lives: the runtime may ask the options again, and the
  // handler waits for its answer.
  Com<webview::ICoreWebView2EnvironmentOptions> options_;
  Com<webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler_;
  std::vector<Ready> waiting_;
  Later later_;
  std::function<void(const std::string&)> failed_;
  EngineRecovery recovery_;
};

}  // namespace qv::shell::win32
