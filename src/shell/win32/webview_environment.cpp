/*
 * Starts one web view environment on first demand and hands it to callers that asked for it, at
 * once or when the start settles. Requests made meanwhile share that start through a queue, which
 * started() empties on success or failure; a failed start gives them null.
 */
#include "webview_environment.h"

#include <string>

#include "com_handler.h"
#include "shell/guarded.h"
#include "webview_loader.h"

namespace qv::shell::win32 {

WebViewEnvironment::WebViewEnvironment(EnvironmentSettings settings,
                                       std::optional<std::filesystem::path> user_data_folder)
    : settings_(std::move(settings)), user_data_folder_(std::move(user_data_folder)) {}

Result<void> WebViewEnvironment::available() {
  auto runtime = find_runtime();
  if (!runtime) return fail(runtime.error());
  return {};
}

void WebViewEnvironment::when_ready(Ready ready) {
  if (state_ == State::Ready) {
    ready(environment_.get());
    return;
  }
  if (state_ == State::Failed) {
    ready(nullptr);
    return;
  }
  // Queued before anything is tried, so a failure below, or a handler that runs early, answers
  // this caller too.
  waiting_.push_back(std::move(ready));
  if (state_ == State::Starting) return;
  // Set before the creation call because started() ignores a result that arrives in another state.
  state_ = State::Starting;

  auto runtime = find_runtime();
  if (!runtime) {
    report_failure("webview_environment: motor de páginas", runtime.error().c_str());
    started(E_FAIL, nullptr);
    return;
  }
  auto options = make_environment_options(settings_);
  std::wstring folder = user_data_folder_ ? user_data_folder_->wstring() : std::wstring();
  auto handler = make_handler<webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      "webview_environment: entorno creado",
      [this](HRESULT result, webview::ICoreWebView2Environment* environment) {
        started(result, environment);
      });
  auto created = create_environment(runtime.value(), folder.empty() ? nullptr : folder.c_str(),
                                    options.get(), handler.get());
  if (!created) {
    report_failure("webview_environment: motor de páginas", created.error().c_str());
    // A handler that already ran has settled the state.
    if (state_ == State::Starting) started(E_FAIL, nullptr);
  }
}

void WebViewEnvironment::started(HRESULT result, webview::ICoreWebView2Environment* environment) {
  // The first result settles the start; a later one is dropped.
  if (state_ != State::Starting) return;
  if (SUCCEEDED(result) && environment != nullptr) {
    environment_ = Com<webview::ICoreWebView2Environment>::share(environment);
    state_ = State::Ready;
  } else {
    // Success without an environment is reported as a failure code: E_POINTER prints as
    // -2147467261.
    if (SUCCEEDED(result)) result = E_POINTER;
    std::string text =
        "el entorno no arrancó (HRESULT " + std::to_string(static_cast<long>(result)) + ")";
    report_failure("webview_environment: motor de páginas", text.c_str());
    state_ = State::Failed;
  }
  // Moved out first, so a callback that calls when_ready() cannot change the list being walked.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& ready : waiting) ready(environment_.get());
}

void WebViewEnvironment::reset() {
  // A start under way keeps its state and queue; after a failure, Idle lets the next when_ready()
  // try again.
  if (state_ == State::Starting) return;
  environment_.reset();
  state_ = State::Idle;
}

}  // namespace qv::shell::win32
