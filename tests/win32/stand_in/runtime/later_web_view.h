// The numbered web view interfaces after the second, up to the one the program
// asks for last. Every method answers E_NOTIMPL through not_played() until the web
// view plays it, so a program that starts calling one is noticed.
#pragma once

#include "com_object.h"

namespace qv::fake_runtime {

using namespace qv::webview;

// WebView derives from this class and overrides the pairs it plays: DownloadStarting,
// LaunchingExternalUriScheme, ServerCertificateErrorDetected and ContextMenuRequested. The stubs
// read no argument, write no out parameter and keep no handler; each returns what not_played()
// gives, and in WebView that logs a failure with the method's name. The methods of ICoreWebView2_2
// and ICoreWebView2 have no stub here and are left to the deriving class. A script's old-runtime
// step narrows the range: with 3, WebView::QueryInterface refuses ICoreWebView2_4, since 4 > 3.
class LaterWebView
    : public Object<ICoreWebView2_18, ICoreWebView2_17, ICoreWebView2_16, ICoreWebView2_15,
                    ICoreWebView2_14, ICoreWebView2_13, ICoreWebView2_12, ICoreWebView2_11,
                    ICoreWebView2_10, ICoreWebView2_9, ICoreWebView2_8, ICoreWebView2_7,
                    ICoreWebView2_6, ICoreWebView2_5, ICoreWebView2_4, ICoreWebView2_3,
                    ICoreWebView2_2, ICoreWebView2> {
 protected:
  // Records that the program called a method the fake does not play.
  virtual HRESULT not_played(const char* method) = 0;

 public:
  // ICoreWebView2_3
  HRESULT STDMETHODCALLTYPE
  TrySuspend(ICoreWebView2TrySuspendCompletedHandler* /*handler*/) override {
    // The completion handler is not invoked, here or in the other stubs that take one, so a caller
    // must go by the returned code and not wait for the callback.
    return not_played("TrySuspend");
  }
  HRESULT STDMETHODCALLTYPE Resume() override { return not_played("Resume"); }
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* /*isSuspended*/) override {
    // The BOOL stays as the caller set it, so it means nothing unless the returned code is checked
    // first.
    return not_played("get_IsSuspended");
  }
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
      LPCWSTR /*hostName*/, LPCWSTR /*folderPath*/,
      COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND /*accessKind*/) override {
    // No mapping is kept. WebView::navigate() looks at the filters and the scheme alone, so an
    // https address on such a host completes with status 200 unless a filter matches it.
    return not_played("SetVirtualHostNameToFolderMapping");
  }
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR /*hostName*/) override {
    return not_played("ClearVirtualHostNameToFolderMapping");
  }
  // ICoreWebView2_4
  HRESULT STDMETHODCALLTYPE
  add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* /*eventHandler*/,
                   EventRegistrationToken* /*token*/) override {
    // The token is not filled in, so there is nothing valid to pass to the remove method later.
    // The page script's frame-navigate step does not depend on this event: it raises
    // FrameNavigationStarting.
    return not_played("add_FrameCreated");
  }
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken /*token*/) override {
    return not_played("remove_FrameCreated");
  }
  HRESULT STDMETHODCALLTYPE
  add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* /*eventHandler*/,
                       EventRegistrationToken* /*token*/) override {
    // WebView's override keeps the handler, and its download() invokes it. This body would answer
    // only for a class that does not override it.
    return not_played("add_DownloadStarting");
  }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken /*token*/) override {
    // Override this together with the add method: the token is looked up in the list that the add
    // method filled.
    return not_played("remove_DownloadStarting");
  }
  // ICoreWebView2_5
  HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(
      ICoreWebView2ClientCertificateRequestedEventHandler* /*eventHandler*/,
      EventRegistrationToken* /*token*/) override {
    // WebView raises no such event during a navigation, so a program that relies on it learns so
    // from the failure at registration.
    return not_played("add_ClientCertificateRequested");
  }
  HRESULT STDMETHODCALLTYPE
  remove_ClientCertificateRequested(EventRegistrationToken /*token*/) override {
    return not_played("remove_ClientCertificateRequested");
  }
  // ICoreWebView2_6
  HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override {
    return not_played("OpenTaskManagerWindow");
  }
  // ICoreWebView2_7
  HRESULT STDMETHODCALLTYPE
  PrintToPdf(LPCWSTR /*ResultFilePath*/, ICoreWebView2PrintSettings* /*printSettings*/,
             ICoreWebView2PrintToPdfCompletedHandler* /*handler*/) override {
    // Nothing is written to the result path, and the print settings are not looked at.
    return not_played("PrintToPdf");
  }
  // ICoreWebView2_8
  HRESULT STDMETHODCALLTYPE
  add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler* /*eventHandler*/,
                     EventRegistrationToken* /*token*/) override {
    // Mute state is not modelled at all: the event, the getter and the setter of this group all
    // fail alike.
    return not_played("add_IsMutedChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken /*token*/) override {
    return not_played("remove_IsMutedChanged");
  }
  HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL* /*value*/) override {
    return not_played("get_IsMuted");
  }
  HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL /*value*/) override {
    // The value is dropped, so a later get_IsMuted cannot report it.
    return not_played("put_IsMuted");
  }
  HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(
      ICoreWebView2IsDocumentPlayingAudioChangedEventHandler* /*eventHandler*/,
      EventRegistrationToken* /*token*/) override {
    // The page script has no step that plays audio, so there is no change to tell a handler about.
    return not_played("add_IsDocumentPlayingAudioChanged");
  }
  HRESULT STDMETHODCALLTYPE
  remove_IsDocumentPlayingAudioChanged(EventRegistrationToken /*token*/) override {
    return not_played("remove_IsDocumentPlayingAudioChanged");
  }
  HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL* /*value*/) override {
    return not_played("get_IsDocumentPlayingAudio");
  }
  // ICoreWebView2_9
  HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(
      ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler* /*handler*/,
      EventRegistrationToken* /*token*/) override {
    // The download dialog is not modelled. A download in the page script goes through
    // DownloadStarting and then straight to a file.
    return not_played("add_IsDefaultDownloadDialogOpenChanged");
  }
  HRESULT STDMETHODCALLTYPE
  remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken /*token*/) override {
    return not_played("remove_IsDefaultDownloadDialogOpenChanged");
  }
  HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL* /*value*/) override {
    return not_played("get_IsDefaultDownloadDialogOpen");
  }
  HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override {
    // Opens no window; like the close method below, it leaves only the log entry.
    return not_played("OpenDefaultDownloadDialog");
  }
  HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override {
    return not_played("CloseDefaultDownloadDialog");
  }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(
      COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT* /*value*/) override {
    return not_played("get_DefaultDownloadDialogCornerAlignment");
  }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(
      COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT /*value*/) override {
    // The alignment is not stored, so setting it and reading it back fail separately, each under
    // its own name in the log.
    return not_played("put_DefaultDownloadDialogCornerAlignment");
  }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT* /*value*/) override {
    // The POINT is left unwritten, so a caller must not lay anything out from it after a failure.
    return not_played("get_DefaultDownloadDialogMargin");
  }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT /*value*/) override {
    return not_played("put_DefaultDownloadDialogMargin");
  }
  // ICoreWebView2_10
  HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(
      ICoreWebView2BasicAuthenticationRequestedEventHandler* /*eventHandler*/,
      EventRegistrationToken* /*token*/) override {
    // An http or https navigation that no filter matches is finished with status 200 and no
    // challenge, so this event has no place in WebView's flow.
    return not_played("add_BasicAuthenticationRequested");
  }
  HRESULT STDMETHODCALLTYPE
  remove_BasicAuthenticationRequested(EventRegistrationToken /*token*/) override {
    return not_played("remove_BasicAuthenticationRequested");
  }
  // ICoreWebView2_11
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(
      LPCWSTR /*sessionId*/, LPCWSTR /*methodName*/, LPCWSTR /*parametersAsJson*/,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* /*handler*/) override {
    // No protocol method is run for any session, and the JSON parameters are not parsed.
    return not_played("CallDevToolsProtocolMethodForSession");
  }
  HRESULT STDMETHODCALLTYPE
  add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* /*eventHandler*/,
                           EventRegistrationToken* /*token*/) override {
    // Overridden in WebView, where registering is recorded and the handler kept under a token.
    return not_played("add_ContextMenuRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken /*token*/) override {
    return not_played("remove_ContextMenuRequested");
  }
  // ICoreWebView2_12
  HRESULT STDMETHODCALLTYPE
  add_StatusBarTextChanged(ICoreWebView2StatusBarTextChangedEventHandler* /*eventHandler*/,
                           EventRegistrationToken* /*token*/) override {
    // The three status bar text methods stand apart from the IsStatusBarEnabled switch in
    // Settings, which is played and does keep its value.
    return not_played("add_StatusBarTextChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventRegistrationToken /*token*/) override {
    return not_played("remove_StatusBarTextChanged");
  }
  HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR* /*value*/) override {
    return not_played("get_StatusBarText");
  }
  // ICoreWebView2_13
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** /*value*/) override {
    // No profile object is made and the pointer is left as it was, so it must not be used or
    // released after this call.
    return not_played("get_Profile");
  }
  // ICoreWebView2_14
  HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
      ICoreWebView2ServerCertificateErrorDetectedEventHandler* /*eventHandler*/,
      EventRegistrationToken* /*token*/) override {
    // WebView overrides this pair through its QV_FAKE_EVENT macro, which also refuses calls from
    // the wrong thread. The stubs in this class make no thread check.
    return not_played("add_ServerCertificateErrorDetected");
  }
  HRESULT STDMETHODCALLTYPE
  remove_ServerCertificateErrorDetected(EventRegistrationToken /*token*/) override {
    return not_played("remove_ServerCertificateErrorDetected");
  }
  HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(
      ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler* /*handler*/) override {
    // There are no stored certificate decisions to clear.
    return not_played("ClearServerCertificateErrorActions");
  }
  // ICoreWebView2_15
  HRESULT STDMETHODCALLTYPE
  add_FaviconChanged(ICoreWebView2FaviconChangedEventHandler* /*eventHandler*/,
                     EventRegistrationToken* /*token*/) override {
    return not_played("add_FaviconChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken /*token*/) override {
    return not_played("remove_FaviconChanged");
  }
  HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR* /*value*/) override {
    // No string is allocated, so the caller has nothing to free.
    return not_played("get_FaviconUri");
  }
  HRESULT STDMETHODCALLTYPE
  GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT /*format*/,
             ICoreWebView2GetFaviconCompletedHandler* /*completedHandler*/) override {
    return not_played("GetFavicon");
  }
  // ICoreWebView2_16
  HRESULT STDMETHODCALLTYPE Print(ICoreWebView2PrintSettings* /*printSettings*/,
                                  ICoreWebView2PrintCompletedHandler* /*handler*/) override {
    // Sends nothing to a printer.
    return not_played("Print");
  }
  HRESULT STDMETHODCALLTYPE
  ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND /*printDialogKind*/) override {
    return not_played("ShowPrintUI");
  }
  HRESULT STDMETHODCALLTYPE
  PrintToPdfStream(ICoreWebView2PrintSettings* /*printSettings*/,
                   ICoreWebView2PrintToPdfStreamCompletedHandler* /*handler*/) override {
    // No stream is produced, as no completion follows.
    return not_played("PrintToPdfStream");
  }
  // ICoreWebView2_17
  HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(ICoreWebView2SharedBuffer* /*sharedBuffer*/,
                                                     COREWEBVIEW2_SHARED_BUFFER_ACCESS /*access*/,
                                                     LPCWSTR /*additionalDataAsJson*/) override {
    // The buffer does not reach the page, and no reference to it is taken here.
    return not_played("PostSharedBufferToScript");
  }
  // ICoreWebView2_18
  HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
      ICoreWebView2LaunchingExternalUriSchemeEventHandler* /*eventHandler*/,
      EventRegistrationToken* /*token*/) override {
    // Overridden in WebView, whose launch() invokes the handlers both for the script's launch step
    // and for a navigation to a scheme the engine does not load itself.
    return not_played("add_LaunchingExternalUriScheme");
  }
  HRESULT STDMETHODCALLTYPE
  remove_LaunchingExternalUriScheme(EventRegistrationToken /*token*/) override {
    // The name passed is typed by hand in each stub, so a new stub needs its own method's name or
    // the log will point to the wrong call.
    return not_played("remove_LaunchingExternalUriScheme");
  }
};

}  // namespace qv::fake_runtime
