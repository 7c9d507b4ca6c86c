// A process of the engine that failed: the window starts again on a new browser
// process, or loads its start page again in a new page process, a few times with
// growing waits; then it shows a notice with a button to try again.
#include <cstdio>
#include <memory>

#include "shell/win32/os/wide.h"
#include "shell/win32/webview/engine_notice.h"
#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

void WebWindow::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  args->get_ProcessFailedKind(&kind);
  // Older runtimes do not say why.
  COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
  int exit_code = 0;
  Com<ICoreWebView2ProcessFailedEventArgs2> detailed;
  if (SUCCEEDED(args->QueryInterface(iid_of<ICoreWebView2ProcessFailedEventArgs2>(),
                                     reinterpret_cast<void**>(detailed.put())))) {
    detailed->get_Reason(&reason);
    detailed->get_ExitCode(&exit_code);
  }
  std::fprintf(stderr, "motor de páginas: falló un proceso (tipo %d, motivo %d, código %d)\n",
               static_cast<int>(kind), static_cast<int>(reason), exit_code);
  std::fflush(stderr);

  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The environment went with its browser: this window starts again on a new one.
    // The dead controller is closed first, so its window and handlers go with it.
    Com<ICoreWebView2Environment> dead = std::move(environment_);
    if (controller_) controller_->Close();
    controller_.reset();
    view_.reset();
    first_load_done_ = false;
    shell_.environment().lost(dead.get());
    reattach();
    return;
  }
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    auto wait = page_recovery_.failed(EngineRecovery::Clock::now());
    if (!wait) {
      std::fprintf(stderr, "motor de páginas: la página falló %zu veces, no se recarga más\n",
                   page_recovery_.count());
      std::fflush(stderr);
      show_notice();
      return;
    }
    std::weak_ptr<WebWindow*> alive = alive_;
    shell_.run_on_ui_after(*wait, [alive] {
      auto self = alive.lock();
      if (self && *self != nullptr && !(*self)->notice_) (*self)->start_navigation();
    });
  }
}

void WebWindow::reattach() {
  std::weak_ptr<WebWindow*> alive = alive_;
  shell_.environment().when_ready([alive](ICoreWebView2Environment* environment) {
    auto self = alive.lock();
    if (!self || *self == nullptr) return;
    if (environment != nullptr) {
      (*self)->attach(environment);
    } else if ((*self)->shell_.environment().gave_up()) {
      (*self)->show_notice();
    }
  });
}

void WebWindow::show_notice() {
  if (notice_ || destroyed_) return;
  if (controller_) controller_->put_IsVisible(FALSE);
  std::weak_ptr<WebWindow*> alive = alive_;
  auto title = widen("No se pudo mostrar " + shell_.config().product_name).value_or(L"");
  auto notice = EngineNotice::create(
      hwnd_, title, L"El motor de páginas del sistema se detuvo varias veces seguidas.",
      [this, alive] {
        // Not from the button's own message: the notice goes away here.
        shell_.run_on_ui([alive] {
          auto self = alive.lock();
          if (self && *self != nullptr) (*self)->try_again();
        });
      });
  if (!notice) {
    std::fprintf(stderr, "%s\n", notice.error().c_str());
    std::fflush(stderr);
    return;
  }
  notice_ = std::move(notice.value());
  std::fprintf(stderr, "motor de páginas: se muestra el aviso con «Reintentar»\n");
  std::fflush(stderr);
}

void WebWindow::try_again() {
  if (!notice_) return;
  notice_.reset();
  page_recovery_.reset();
  if (view_) {
    // Only the page had failed: the same engine loads it again.
    controller_->put_IsVisible(TRUE);
    start_navigation();
    return;
  }
  shell_.environment().retry();
  reattach();
}

}  // namespace qv::shell::win32
