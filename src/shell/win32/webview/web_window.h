// A window of the Windows shell: a native window of our class holding the system
// web view's controller. The native window exists from creation; the web view
// follows once the environment and the controller are there, and what is asked of
// it before then (the zoom, scripts) waits for it.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/engine_recovery.h"
#include "shell/page_address.h"
#include "shell/win32/os/com.h"
#include "shell/window.h"
#include "webview_abi.h"

namespace qv::shell::win32 {

class Win32Shell;
class EngineNotice;

class WebWindow final : public Window {
 public:
  WebWindow(Win32Shell& shell, const WindowOptions& options);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // The native window; fails when the system gives none.
  Result<void> create_native();
  // Makes the web view in the native window; start-up of the engine failed when
  // environment is null.
  void attach(webview::ICoreWebView2Environment* environment);

  const std::string& label() const override { return label_; }
  HWND hwnd() const { return hwnd_; }

  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> minimize() override;
  Result<void> focus() override;
  Result<void> close() override;
  Result<void> destroy() override;
  Result<void> request_attention() override;

  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override;
  Result<bool> is_decorated() override;
  Result<bool> is_fullscreen() override;

  Result<Rect> inner_size() override;
  Result<Rect> outer_position() override;
  Result<void> set_outer_position(std::int64_t x, std::int64_t y) override;
  Result<void> set_inner_size(std::int64_t width, std::int64_t height) override;
  Result<void> set_maximized(bool maximized) override;
  Result<void> set_decorated(bool decorated) override;
  Result<void> set_fullscreen(bool fullscreen) override;
  double scale_factor() override;

  std::string url() override;
  Result<void> evaluate_script(const std::string& script, ScriptDone done = {}) override;

  double zoom() override;
  Result<void> set_zoom(double level) override;

  // The current top-level page, parsed.
  std::optional<PageAddress> page_address();

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  bool emit(WindowEventKind kind);
  void fit_view();
  DWORD style() const;

  // The web view (web_window_view.cpp).
  void controller_ready(webview::ICoreWebView2Controller* controller);
  void configure_settings();
  // The page drawn at the window's monitor's scale.
  void apply_scale(double scale);
  void watch_page();
  void watch_keys();
  void start_navigation();
  void web_message(webview::ICoreWebView2WebMessageReceivedEventArgs* args);
  void navigation_completed(webview::ICoreWebView2NavigationCompletedEventArgs* args);
  void run_script(const std::string& script, ScriptDone done);

  // The engine's policies, registered in one order (web_window_policies.cpp); each
  // one's handler is in its feature's file, named as in the GTK backend.
  void watch_policies();
  // The local origin's pages (local_scheme_requests.cpp).
  void serve_local(webview::ICoreWebView2WebResourceRequestedEventArgs* args);
  // Pages that ask for a new window (new_windows.cpp).
  void new_window(webview::ICoreWebView2NewWindowRequestedEventArgs* args);
  // Permissions (permissions.cpp); the user's answer is permission_dialog.cpp's.
  void permission(webview::ICoreWebView2PermissionRequestedEventArgs* args);
  // Downloads (downloads.cpp).
  void download(webview::ICoreWebView2DownloadStartingEventArgs* args);
  // A failed process of the engine (process_failure.cpp).
  void process_failed(webview::ICoreWebView2ProcessFailedEventArgs* args);
  // Attaches to the environment once there is one again, or shows the notice.
  void reattach();
  void show_notice();
  // The notice's button: the page, or the whole engine, once more.
  void try_again();
  // Test builds: the test certificate (test_certificate_errors.cpp).
  void test_certificate(webview::ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);
  // The context menu (context_menu.cpp).
  static void trim_context_menu(webview::ICoreWebView2ContextMenuRequestedEventArgs* args);

  Win32Shell& shell_;
  std::string label_;
  WindowOptions options_;
  HWND hwnd_ = nullptr;
  bool destroyed_ = false;
  bool fullscreen_ = false;
  WINDOWPLACEMENT before_fullscreen_{};
  LONG_PTR style_before_fullscreen_ = 0;
  std::optional<bool> maximized_on_show_;          // asked of the hidden window, taken when shown
  std::optional<std::pair<LONG, LONG>> moved_to_;  // outer top-left at the last move
  std::vector<HICON> icons_;                       // given to the window, destroyed after it

  Com<webview::ICoreWebView2Environment> environment_;  // makes the local pages' answers
  Com<webview::ICoreWebView2Controller> controller_;
  Com<webview::ICoreWebView2> view_;
  // Whether this window still exists, for engine callbacks that come later.
  std::shared_ptr<WebWindow*> alive_;
  double zoom_ = 1.0;
  bool first_load_done_ = false;
  std::vector<std::pair<std::string, ScriptDone>> early_scripts_;
  std::string navigating_to_;                       // the top-level address being loaded
  std::string shown_;                               // the address shown until then
  std::map<std::string, bool> permission_answers_;  // by "host|kind"
  EngineRecovery page_recovery_;                    // the page's process failures
  std::unique_ptr<EngineNotice> notice_;            // shown once the engine gave up
};

}  // namespace qv::shell::win32
