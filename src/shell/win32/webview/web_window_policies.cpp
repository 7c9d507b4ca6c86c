// The engine's policies for a window, registered here in one order: the local
// origin's pages, new windows, permissions, a failed process, downloads, the test
// certificate, the context menu and the engine's own launch of other schemes. Each one's handler is
// in the file of its feature, under the stem the GTK backend gives it (see web_window.h).
#include <memory>
#include <string>

#include "shell/page_address.h"
#include "shell/win32/os/com_handler.h"
#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

void WebWindow::watch_policies() {
  std::weak_ptr<WebWindow*> alive = alive_;
  auto live = [alive]() -> WebWindow* {
    auto self = alive.lock();
    return self ? *self : nullptr;
  };
  EventRegistrationToken token{};

  std::wstring filter = std::wstring(kLocalScheme.begin(), kLocalScheme.end()) + L"://" +
                        std::wstring(kLocalHost.begin(), kLocalHost.end()) + L"/*";
  view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view_->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          "web_window: página local",
          [live](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            if (auto* self = live()) self->serve_local(args);
          })
          .get(),
      &token);
  view_->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          "web_window: ventana nueva",
          [live](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Never a window of the program's own, whatever happens below.
            args->put_Handled(TRUE);
            if (auto* self = live()) self->new_window(args);
          })
          .get(),
      &token);
  view_->add_PermissionRequested(
      make_handler<ICoreWebView2PermissionRequestedEventHandler>(
          "web_window: permiso",
          [live](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            // Refused unless the user says otherwise below.
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            if (auto* self = live()) self->permission(args);
          })
          .get(),
      &token);
  view_->add_ProcessFailed(make_handler<ICoreWebView2ProcessFailedEventHandler>(
                               "web_window: proceso caído",
                               [live](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                 if (auto* self = live()) self->process_failed(args);
                               })
                               .get(),
                           &token);
  if (auto fourth = query<ICoreWebView2_4>(view_.get())) {
    fourth->add_DownloadStarting(
        make_handler<ICoreWebView2DownloadStartingEventHandler>(
            "web_window: descarga",
            [live](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
              if (auto* self = live()) self->download(args);
            })
            .get(),
        &token);
  }
  if (auto fourteenth = query<ICoreWebView2_14>(view_.get());
      fourteenth && !shell_.test_certificate().empty()) {
    fourteenth->add_ServerCertificateErrorDetected(
        make_handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
            "web_window: certificado de prueba",
            [live](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
              if (auto* self = live()) self->test_certificate(args);
            })
            .get(),
        &token);
  }
  if (auto eleventh = query<ICoreWebView2_11>(view_.get())) {
    eleventh->add_ContextMenuRequested(
        make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
            "web_window: menú contextual",
            [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
              trim_context_menu(args);
            })
            .get(),
        &token);
  }
  // Other schemes reach the system only through the link opener and its rules; an
  // older engine without the event still meets the navigation rule.
  if (auto eighteenth = query<ICoreWebView2_18>(view_.get())) {
    eighteenth->add_LaunchingExternalUriScheme(
        make_handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
            "web_window: esquema externo",
            [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
              args->put_Cancel(TRUE);
            })
            .get(),
        &token);
  }
}

}  // namespace qv::shell::win32
