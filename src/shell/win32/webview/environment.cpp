#include "shell/win32/webview/environment.h"

#include <cstdio>
#include <string>

#include "shell/guarded.h"
#include "shell/win32/os/com_handler.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/loader.h"

namespace qv::shell::win32 {

WebViewEnvironment::WebViewEnvironment(EnvironmentSettings settings,
                                       std::optional<std::filesystem::path> user_data_folder,
                                       Later later, std::function<void(const std::string&)> failed,
                                       RecoveryPolicy policy)
    : settings_(std::move(settings)),
      user_data_folder_(std::move(user_data_folder)),
      later_(std::move(later)),
      failed_(std::move(failed)),
      recovery_(std::move(policy)) {}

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
  if (state_ == State::Failed || state_ == State::GaveUp) {
    ready(nullptr);
    return;
  }
  waiting_.push_back(std::move(ready));
  if (state_ == State::Idle) start();
}

void WebViewEnvironment::start() {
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

void WebViewEnvironment::lost(webview::ICoreWebView2Environment* which) {
  if (state_ != State::Ready || which == nullptr || which != environment_.get()) return;
  environment_.reset();
  handler_.reset();
  options_.reset();
  auto wait = recovery_.failed(EngineRecovery::Clock::now());
  if (!wait) {
    std::fprintf(stderr, "motor de páginas: %zu fallos seguidos, no se vuelve a intentar\n",
                 recovery_.count());
    std::fflush(stderr);
    state_ = State::GaveUp;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& ready : waiting) ready(nullptr);
    return;
  }
  std::fprintf(stderr, "motor de páginas: nuevo intento en %lld ms\n",
               static_cast<long long>(wait->count()));
  std::fflush(stderr);
  state_ = State::Waiting;
  later_(*wait, [this] {
    if (state_ != State::Waiting) return;
    state_ = State::Idle;
    if (!waiting_.empty()) start();
  });
}

void WebViewEnvironment::retry() {
  recovery_.reset();
  if (state_ == State::GaveUp) state_ = State::Idle;
}

}  // namespace qv::shell::win32
