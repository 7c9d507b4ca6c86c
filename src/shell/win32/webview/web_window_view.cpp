// The web view of a window: its controller in the native window, its settings,
// the document script, the page's calls and the loads.
#include <memory>
#include <string>

#include "config.h"
#include "shell/navigation_schemes.h"
#include "shell/page_address.h"
#include "shell/relay_script.h"
#include "shell/scripts.h"
#include "shell/win32/os/co_string.h"
#include "shell/win32/os/com_handler.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/document_script.h"
#include "shell/win32/webview/key_names.h"
#include "shell/win32/webview/page_rules.h"
#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

void WebWindow::attach(ICoreWebView2Environment* environment) {
  if (environment == nullptr || destroyed_) return;
  environment_ = Com<ICoreWebView2Environment>::share(environment);
  std::weak_ptr<WebWindow*> alive = alive_;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      "web_window: controlador creado",
      [alive](HRESULT result, ICoreWebView2Controller* controller) {
        auto self = alive.lock();
        if (!self || *self == nullptr) return;
        if (FAILED(result) || controller == nullptr) {
          std::string text = hresult_text("no se creó el controlador", result);
          report_failure("web_window: motor de páginas", text.c_str());
          return;
        }
        (*self)->controller_ready(controller);
      });
  HRESULT hr = environment->CreateCoreWebView2Controller(hwnd_, handler.get());
  if (FAILED(hr)) report_failure("web_window: motor de páginas", "no se pidió el controlador");
}

void WebWindow::controller_ready(ICoreWebView2Controller* controller) {
  controller_ = Com<ICoreWebView2Controller>::share(controller);
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
    report_failure("web_window: motor de páginas", "el controlador no tiene vista");
    controller_.reset();
    return;
  }
  fit_view();
  apply_scale(scale_factor());
  controller_->put_ZoomFactor(zoom_);
  controller_->put_IsVisible(TRUE);
  if (options_.transparent) {
    if (auto second = query<ICoreWebView2Controller2>(controller_.get())) {
      second->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    }
  }
  configure_settings();
  watch_page();
  watch_keys();
  watch_policies();

  // The page's first document must already have the script: the load waits for it.
  std::string script = document_script(
      scripts::text("shell/page_api.js"),
      relay_script(scripts::text("shell/relay_common.js"), scripts::text("shell/relay.js")),
      options_.page_script);
  auto wide = widen(script).value_or(L"");
  std::weak_ptr<WebWindow*> alive = alive_;
  auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      "web_window: guion añadido", [alive](HRESULT result, LPCWSTR) {
        auto self = alive.lock();
        if (!self || *self == nullptr) return;
        if (FAILED(result)) {
          report_failure("web_window: guion del documento", "el motor no lo aceptó");
          return;
        }
        (*self)->start_navigation();
      });
  if (FAILED(view_->AddScriptToExecuteOnDocumentCreated(wide.c_str(), added.get()))) {
    report_failure("web_window: guion del documento", "el motor no lo aceptó");
  }
}

// The scale is ours to set, not the engine's to detect: its detection folds in the
// user's text size, which a card of fixed size must not take, and the window's
// procedure learns of a new DPI at the moment it takes the new rectangle.
void WebWindow::apply_scale(double scale) {
  // A page that follows the text size leaves the scale to the engine, which folds the
  // user's text size into the monitor's; a page of fixed size (a card) takes the
  // monitor's alone. An older engine lacks the interface and draws at the system's.
  if (options_.text_scaled) return;
  auto third = query<ICoreWebView2Controller3>(controller_.get());
  if (!third) return;
  third->put_ShouldDetectMonitorScaleChanges(FALSE);
  third->put_RasterizationScale(scale);
}

void WebWindow::configure_settings() {
  Com<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsWebMessageEnabled(TRUE);
#if QORVA_TEST_HOOKS
  settings->put_AreDevToolsEnabled(TRUE);
#else
  settings->put_AreDevToolsEnabled(FALSE);
#endif
}

void WebWindow::start_navigation() {
  if (!view_) return;
  auto url = widen(options_.url).value_or(L"about:blank");
  if (FAILED(view_->Navigate(url.c_str()))) {
    report_failure("web_window: carga", "el motor no aceptó la dirección de inicio");
  }
}

void WebWindow::watch_page() {
  std::weak_ptr<WebWindow*> alive = alive_;
  EventRegistrationToken token{};
  view_->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          "web_window: mensaje de la página",
          [alive](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            auto self = alive.lock();
            if (self && *self != nullptr) (*self)->web_message(args);
          })
          .get(),
      &token);
  view_->add_NavigationCompleted(
      make_handler<ICoreWebView2NavigationCompletedEventHandler>(
          "web_window: carga terminada",
          [alive](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            auto self = alive.lock();
            if (self && *self != nullptr) (*self)->navigation_completed(args);
          })
          .get(),
      &token);
  view_->add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          "web_window: carga pedida",
          [alive](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            auto self = alive.lock();
            if (!self || *self == nullptr) return;
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Uri(&uri))) return;
            std::string address = narrow(take_co_string(uri)).value_or("");
            // Nothing but the web and our pages: another scheme is another program.
            if (!may_navigate(address, FrameKind::Main)) {
              args->put_Cancel(TRUE);
              return;
            }
            (*self)->navigating_to_ = std::move(address);
          })
          .get(),
      &token);
  view_->add_FrameNavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          "web_window: carga de un marco",
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Uri(&uri))) return;
            std::string address = narrow(take_co_string(uri)).value_or("");
            if (!may_navigate(address, FrameKind::Inner)) args->put_Cancel(TRUE);
          })
          .get(),
      &token);
}

// Keys with a modifier and the function keys come here before the page; the ones
// the program takes (its shortcuts) go no further.
void WebWindow::watch_keys() {
  std::weak_ptr<WebWindow*> alive = alive_;
  EventRegistrationToken token{};
  controller_->add_AcceleratorKeyPressed(
      make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
          "web_window: tecla",
          [alive](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
            auto self = alive.lock();
            if (!self || *self == nullptr) return;
            COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
            UINT virtual_key = 0;
            if (FAILED(args->get_KeyEventKind(&kind)) ||
                FAILED(args->get_VirtualKey(&virtual_key))) {
              return;
            }
            if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
                kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) {
              return;
            }
            auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
            KeyModifiers mods{down(VK_CONTROL), down(VK_SHIFT), down(VK_MENU),
                              down(VK_LWIN) || down(VK_RWIN)};
            auto typed =
                static_cast<wchar_t>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_CHAR) & 0xffff);
            auto key = keystroke_of(virtual_key, typed, mods);
            if (!key) return;
            WebWindow* w = *self;
            WindowEvent event{WindowEventKind::UnhandledKey, *w};
            event.key = &*key;
            w->shell_.window_event(event);
            if (event.key_taken) args->put_Handled(TRUE);
          })
          .get(),
      &token);
}

void WebWindow::web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR text = nullptr;
  // Anything but a string is no call of our relay.
  if (FAILED(args->TryGetWebMessageAsString(&text))) return;
  // A lone surrogate in the page's text is U+FFFD, so the call is still read and answered.
  std::string frame = narrow_page_text(take_co_string(text));
  // The sender's address as the engine knows it, never the one the page wrote.
  LPWSTR source = nullptr;
  std::string url;
  if (SUCCEEDED(args->get_Source(&source))) url = narrow(take_co_string(source)).value_or("");
  Caller caller{label_, url, parse_page_address(url)};
  auto view = std::make_shared<Com<ICoreWebView2>>(Com<ICoreWebView2>::share(view_.get()));
  shell_.bridge().receive(frame, caller, [view](const std::string& reply) {
    auto wide = widen(reply);
    if (wide && *view) (*view)->PostWebMessageAsString(wide->c_str());
  });
}

void WebWindow::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  if (!first_load_done_) {
    first_load_done_ = true;
    auto early = std::move(early_scripts_);
    early_scripts_.clear();
    for (auto& [script, done] : early) run_script(script, std::move(done));
  }
  BOOL ok = FALSE;
  args->get_IsSuccess(&ok);
  if (!ok) {
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    args->get_WebErrorStatus(&status);
    // Cancelled loads are no failures.
    if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return;
    if (options_.on_load_failure) {
      if (auto instead = options_.on_load_failure(navigating_to_, shown_)) {
        auto wide = widen(*instead);
        if (wide && view_) view_->Navigate(wide->c_str());
      }
    }
    return;
  }
  shown_ = url();
  emit(WindowEventKind::PageLoaded);
}

std::string WebWindow::url() {
  if (!view_) return {};
  LPWSTR source = nullptr;
  if (FAILED(view_->get_Source(&source))) return {};
  std::string out = narrow(take_co_string(source)).value_or("");
  // The engine's empty document before the first load is no address.
  return out == "about:blank" && !first_load_done_ ? std::string() : out;
}

std::optional<PageAddress> WebWindow::page_address() {
  return parse_page_address(url());
}

Result<void> WebWindow::evaluate_script(const std::string& script, ScriptDone done) {
  // Before its first load the view holds no page of ours, where a script would be lost.
  if (!first_load_done_) {
    early_scripts_.emplace_back(script, std::move(done));
    return {};
  }
  run_script(script, std::move(done));
  return {};
}

void WebWindow::run_script(const std::string& script, ScriptDone done) {
  auto wide = widen(script);
  if (!wide || !view_) {
    if (done) done(fail("guion no válido"));
    return;
  }
  auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
      "web_window: fin de un guion", [done = std::move(done)](HRESULT result, LPCWSTR json) {
        if (!done) return;
        if (FAILED(result)) {
          done(fail("error de guion"));
          return;
        }
        done(narrow(json != nullptr ? json : L"null").value_or("null"));
      });
  if (FAILED(view_->ExecuteScript(wide->c_str(), handler.get()))) {
    report_failure("web_window: guion", "el motor no aceptó el guion");
  }
}

}  // namespace qv::shell::win32
