// The engine's policies for a window: the local origin's pages, new windows,
// permissions, downloads, the context menu and a failed process.
#include <shlwapi.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config.h"
#include "shell/download_name.h"
#include "shell/page_address.h"
#include "shell/win32/os/co_string.h"
#include "shell/win32/os/com_handler.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/local_scheme.h"
#include "shell/win32/webview/page_rules.h"
#include "shell/win32/webview/permission_dialog.h"
#include "shell/win32/webview/test_certificate.h"
#include "shell/win32/webview/web_window.h"
#include "shell/win32/win32_shell.h"

namespace qv::shell::win32 {

using namespace webview;

namespace {

std::string take_narrow(LPWSTR text) {
  return narrow(take_co_string(text)).value_or("");
}

}  // namespace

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
              Com<ICoreWebView2ContextMenuItemCollection> items;
              if (FAILED(args->get_MenuItems(items.put())) || !items) return;
              UINT32 count = 0;
              items->get_Count(&count);
              for (UINT32 i = count; i-- > 0;) {
                Com<ICoreWebView2ContextMenuItem> item;
                LPWSTR name = nullptr;
                if (FAILED(items->GetValueAtIndex(i, item.put())) || !item ||
                    FAILED(item->get_Name(&name))) {
                  continue;
                }
                if (leads_away(take_co_string(name))) items->RemoveValueAtIndex(i);
              }
            })
            .get(),
        &token);
  }
}

// Test builds: the test certificate, for the two server hosts and nothing else.
void WebWindow::test_certificate(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  LPWSTR uri = nullptr;
  Com<ICoreWebView2Certificate> certificate;
  if (FAILED(args->get_RequestUri(&uri)) ||
      FAILED(args->get_ServerCertificate(certificate.put())) || !certificate) {
    return;
  }
  auto page = parse_page_address(take_narrow(uri));
  if (!page || page->scheme != "https" ||
      (page->host != QORVA_PRIMARY_HOST && page->host != QORVA_SECONDARY_HOST)) {
    return;
  }
  LPWSTR pem = nullptr;
  if (FAILED(certificate->ToPemEncoding(&pem))) return;
  if (pem_certificate_body(take_narrow(pem)) == shell_.test_certificate()) {
    args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
  }
}

void WebWindow::serve_local(ICoreWebView2WebResourceRequestedEventArgs* args) {
  Com<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri))) {
    return;
  }
  auto answer = local_response(shell_.config().local_pages, take_narrow(uri));
  if (!answer) return;
  if (!environment_) return;
  Com<IStream> body = Com<IStream>::take(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(answer->body.data()), static_cast<UINT>(answer->body.size())));
  if (!body) return;
  Com<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), answer->status,
                                                        answer->reason.c_str(),
                                                        answer->headers.c_str(), response.put()))) {
    args->put_Response(response.get());
  }
}

void WebWindow::new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) return;
  std::string address = take_narrow(uri);
  if (!opens_outside(address)) return;
  // The engine does not name the frame that asks: only the window's page counts.
  if (!shell_.config().access.admits(kOpenLinksCommand, label_, page_address())) return;
  (void)shell_.link_opener().open(address);
}

void WebWindow::permission(ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_PermissionKind(&kind)) || FAILED(args->get_Uri(&uri))) return;
  auto question = permission_question(kind);
  // Only the web application's own pages may ask, the window's and the frame's.
  auto page = page_address();
  auto asking = parse_page_address(take_narrow(uri));
  const AccessTable& access = shell_.config().access;
  if (!question || !access.is_application_page(label_, page) ||
      !access.is_application_page(label_, asking) || asking->host != page->host) {
    return;
  }
  std::string key = page->host + "|" + question->key;
  if (auto known = permission_answers_.find(key); known != permission_answers_.end()) {
    args->put_State(known->second ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                  : COREWEBVIEW2_PERMISSION_STATE_DENY);
    return;
  }
  // The dialog comes after the handler has returned: the engine waits on the deferral.
  Com<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
  auto held = std::make_shared<Com<ICoreWebView2PermissionRequestedEventArgs>>(
      Com<ICoreWebView2PermissionRequestedEventArgs>::share(args));
  auto done = std::make_shared<Com<ICoreWebView2Deferral>>(std::move(deferral));
  std::weak_ptr<WebWindow*> alive = alive_;
  std::string host = page->host;
  std::string what = question->what;
  shell_.run_on_ui([alive, held, done, key, host, what] {
    auto self = alive.lock();
    bool allow = false;
    if (self && *self != nullptr) {
      WebWindow* w = *self;
      allow = ask_permission(w->hwnd_, w->shell_.config().product_name, host, what);
      // The dialog may have outlived its window.
      if (*self != nullptr) w->permission_answers_[key] = allow;
    }
    (*held)->put_State(allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                             : COREWEBVIEW2_PERMISSION_STATE_DENY);
    (*done)->Complete();
  });
}

void WebWindow::download(ICoreWebView2DownloadStartingEventArgs* args) {
  auto folder = downloads_folder();
  LPWSTR suggested = nullptr;
  if (!folder || FAILED(args->get_ResultFilePath(&suggested))) {
    args->put_Cancel(TRUE);
    return;
  }
  std::filesystem::path offered(take_co_string(suggested));
  std::string name = download_name(narrow(offered.filename().wstring()).value_or(""),
                                   [&](const std::string& candidate) {
                                     auto wide = widen(candidate);
                                     std::error_code ec;
                                     return !wide || std::filesystem::exists(*folder / *wide, ec);
                                   });
  auto wide = widen(name);
  if (!wide) {
    args->put_Cancel(TRUE);
    return;
  }
  args->put_ResultFilePath((*folder / *wide).wstring().c_str());
  // The engine's own download list would offer to open and show the file.
  args->put_Handled(TRUE);
}

void WebWindow::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  args->get_ProcessFailedKind(&kind);
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The environment went with its browser: this window starts again on a new one.
    // The dead controller is closed first, so its window and handlers go with it.
    if (controller_) controller_->Close();
    controller_.reset();
    environment_.reset();
    view_.reset();
    first_load_done_ = false;
    shell_.environment().reset();
    std::weak_ptr<WebWindow*> alive = alive_;
    shell_.environment().when_ready([alive](ICoreWebView2Environment* environment) {
      auto self = alive.lock();
      if (self && *self != nullptr) (*self)->attach(environment);
    });
    return;
  }
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    start_navigation();
  }
}

}  // namespace qv::shell::win32
