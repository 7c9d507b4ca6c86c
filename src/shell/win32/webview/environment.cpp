#include "shell/win32/webview/environment.h"

#include <string>

#include "shell/guarded.h"
#include "shell/win32/os/com_handler.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/loader.h"

namespace qv::shell::win32 {

WebViewEnvironment::WebViewEnvironment(EnvironmentSettings settings,
                                       std::optional<std::filesystem::path> user_data_folder,
                                       std::function<void(const std::string&)> failed)
    : settings_(std::move(settings)),
      user_data_folder_(std::move(user_data_folder)),
      failed_(std::move(failed)) {}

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
  waiting_.push_back(std::move(ready));
  if (state_ == State::Starting) return;
  state_ = State::Starting;

  auto runtime = find_runtime();
  if (!runtime) {
    started(E_FAIL, nullptr, runtime.error());
    return;
  }
  options_ = make_environment_options(settings_);
  std::wstring folder = user_data_folder_ ? user_data_folder_->wstring() : std::wstring();
  handler_ = make_handler<webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      "environment: entorno creado",
      [this](HRESULT result, webview::ICoreWebView2Environment* environment) {
        started(result, environment);
      });
  auto created = create_environment(runtime.value(), folder.empty() ? nullptr : folder.c_str(),
                                    options_.get(), handler_.get());
  // A handler that already ran has settled the state.
  if (!created) started(E_FAIL, nullptr, created.error());
}

void WebViewEnvironment::started(HRESULT result, webview::ICoreWebView2Environment* environment,
                                 std::string why) {
  if (state_ != State::Starting) return;
  if (SUCCEEDED(result) && environment != nullptr) {
    environment_ = Com<webview::ICoreWebView2Environment>::share(environment);
    state_ = State::Ready;
  } else {
    if (why.empty()) {
      why = hresult_text("el entorno no arrancó", result);
    }
    state_ = State::Failed;
  }
  // Not released here: this may be the handler's own call.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& ready : waiting) ready(environment_.get());
  if (state_ == State::Failed && failed_) failed_(why);
}

void WebViewEnvironment::reset() {
  if (state_ == State::Starting) return;
  environment_.reset();
  handler_.reset();
  options_.reset();
  state_ = State::Idle;
}

}  // namespace qv::shell::win32
