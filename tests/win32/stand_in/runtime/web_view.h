// The fake's web view: takes the shell's handlers, settings and document scripts,
// and plays a page for each navigation (see web_view.cpp). Events the fake never
// raises still take handlers, so a shell that registers them works.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com_object.h"
#include "engine.h"
#include "later_web_view.h"
#include "page_script.h"
#include "settings.h"

namespace qv::fake_runtime {

using namespace qv::webview;

// Stands in for a browser's web view: it keeps what a program registers with it and declares the
// steps that play a page back. A Handlers list serves one event: adding hands out a token,
// removing looks that token up, and whoever raises the event walks a copy. The counter comes in by
// reference, so lists sharing one counter give out no token twice. WebView carries a navigation
// from navigate through serve to finish, then posts the page's calls. Steps that must wait for the
// program take the rest of the work as a Task.
template <class Handler>
class Handlers {
 public:
  // Both pointers are tested before the counter moves, so a refused call uses up no token. The
  // first token from a counter at 0 is 1, and a zeroed EventRegistrationToken therefore matches no
  // entry. A handler added twice gets two entries with two tokens, and each has to be removed by
  // its own.
  HRESULT add(Handler* handler, EventRegistrationToken* token, INT64& next) {
    if (handler == nullptr || token == nullptr) return E_INVALIDARG;
    token->value = ++next;
    list_.emplace_back(token->value, Com<Handler>::share(handler));
    return S_OK;
  }
  // An unknown token, or one already removed, erases nothing and still gives S_OK, so the result
  // doesn't tell whether a handler was there.
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(list_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // A copy: a handler may remove itself while it runs.
  std::vector<Com<Handler>> all() const {
    // The copy keeps the order of registration. It is also a snapshot: a handler removed during
    // the walk is still in it, and one added meanwhile waits for the next event.
    std::vector<Com<Handler>> out;
    for (auto& entry : list_) out.push_back(Com<Handler>::share(entry.second.get()));
    return out;
  }

 private:
  // Token and handler, oldest first. A vector is enough, as the lookups are by a plain scan and
  // the walk needs the order.
  std::vector<std::pair<INT64, Com<Handler>>> list_;
};

// A key's message as the window takes it: down or up.
struct KeyStroke {
  // One full press of a key takes two strokes, the same code with up false and then with up true.
  // Left at its default, a stroke is the press and not the release.
  UINT virtual_key = 0;
  bool up = false;
};

// Every numbered web view interface up to the one the program asks for last.
class WebView final : public LaterWebView {
 public:
  // The engine is shared, not owned alone: the shared_ptr in engine_ keeps it alive at least as
  // long as this view.
  WebView(std::shared_ptr<Engine> engine, Com<ICoreWebView2Environment> environment);
  ~WebView() override;

  // An older runtime knows no numbered interface above the one its script names.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

  // This method belongs to ICoreWebView2_2, so a handler that was given a plain ICoreWebView2 has
  // to ask for that interface first. The reference handed out is the caller's to release.
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** out) override;

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override;
  // The text goes out as COM task memory, which the caller frees with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  // A call made while a document script is still on its way in is recorded as a failure, yet the
  // navigation is played to its completion. Calling from the last script's completion handler is
  // in order.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
  // The result comes through the handler and not through the return value. The handler may be
  // null; the script then still counts as pending, and a Navigate right after it is recorded as
  // too early.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE
  add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;
  // Methods answered with E_NOTIMPL in the class body have to be there all the same: one pure
  // virtual left without a body would make the class abstract.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR /*htmlContent*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override;
  // Unlike the events that have a list below, this one refuses the handler and leaves the token
  // unwritten, so there is nothing to remove later.
  HRESULT STDMETHODCALLTYPE
  add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* /*eventHandler*/,
                               EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationCompleted(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* /*eventHandler*/,
                          EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  // The script's result goes to the handler, so a caller can't read it from the HRESULT.
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CapturePreview(
      COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT /*imageFormat*/, IStream* /*imageStream*/,
      ICoreWebView2CapturePreviewCompletedHandler* /*handler*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR /*methodName*/, LPCWSTR /*parametersAsJson*/,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* /*handler*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* /*value*/) override { return E_NOTIMPL; }
  // The BOOL is left as the caller had it. Code that reads it without looking at the result sees
  // its own starting value, not an answer about the history.
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* /*canGoBack*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* /*canGoForward*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
      LPCWSTR /*eventName*/, ICoreWebView2DevToolsProtocolEventReceiver** /*receiver*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* /*title*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR /*name*/, VARIANT* /*object*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR /*name*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* /*eventHandler*/,
      EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  get_ContainsFullScreenElement(BOOL* /*containsFullScreenElement*/) override {
    return E_NOTIMPL;
  }

  // From here on come methods of ICoreWebView2_2, the same interface that carries get_Environment.
  // They refuse in the same way and write to none of their out parameters.
  HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(
      ICoreWebView2WebResourceResponseReceivedEventHandler* /*eventHandler*/,
      EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  remove_WebResourceResponseReceived(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* /*request*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* /*eventHandler*/,
                       EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  // The pointer isn't set to null here, so a caller that starts with an uninitialised one must go
  // by the result.
  HRESULT STDMETHODCALLTYPE
  get_CookieManager(ICoreWebView2CookieManager** /*cookieManager*/) override {
    return E_NOTIMPL;
  }

  // The events of the later interfaces the fake raises.
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler,
                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_LaunchingExternalUriScheme(EventRegistrationToken token) override;
  // Taken and kept; the fake serves no certificates and builds no menus.
  HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
      ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler,
      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_ServerCertificateErrorDetected(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override;

  // The controller closed: nothing more is played.
  void close();
  // Where the page script's keys go: the controller's handlers, which then go on.
  using Keys = std::function<void(std::vector<KeyStroke>, Task)>;
  // A later call replaces the function set before. Until the first call keys_ is empty, and
  // calling an empty std::function throws std::bad_function_call.
  void on_keys(Keys keys) { keys_ = std::move(keys); }

 private:
  // The address comes by value, so it is the method's own text and can be moved on to a later step
  // after the caller's buffer is gone.
  void navigate(std::wstring uri, bool user_initiated);
  // id ties this step and finish to the navigation they belong to. The script count is handed
  // along as a number, so it is the one the caller settled on and not whatever scripts_ holds by
  // then.
  void serve(std::wstring uri, UINT64 id, size_t scripts);
  // http: the server's status, 0 when none answered.
  void finish(std::wstring uri, UINT64 id, size_t scripts, bool success,
              COREWEBVIEW2_WEB_ERROR_STATUS status, int http = 0);
  bool filtered(const std::wstring& uri) const;
  // call: the call text the page sends; by default the connection page's qv_app_info.
  void post_message(std::wstring source, std::wstring href, std::wstring call = {});
  void navigate_frame(std::wstring uri);
  // A script can't be played in one plain loop, because a step may have to wait for the program's
  // answer. The steps that wait take what follows as a Task, and a path that drops this Task ends
  // the script there.
  void play(size_t step);
  // Fills in a hook of LaterWebView: it gets the method's name as text and supplies the HRESULT
  // for it.
  HRESULT not_played(const char* method) override;
  // A scheme the runtime hands to another program; then goes on.
  void launch(std::wstring uri, bool user_initiated, Task then);
  void download(std::wstring uri, std::wstring mime, Task then);
  // The page script's steps that post calls and wait for the program (web_view.cpp).
  bool play_flow_step(const Step& s, Task next);
  void post_call(int id, std::wstring source, std::wstring href, std::wstring call);

  std::shared_ptr<Engine> engine_;
  Keys keys_;
  Com<ICoreWebView2Environment> environment_;
  // Held by the view itself, so a caller may release its own reference as soon as it has put its
  // values.
  Com<Settings> settings_;
  // What a view shows before its first navigation.
  std::wstring source_ = L"about:blank";
  std::vector<std::wstring> scripts_;
  // Scripts handed over whose completion hasn't come yet. Above 0 a Navigate is too early: one
  // AddScriptToExecuteOnDocumentCreated followed by Navigate in the same turn finds 1 here.
  int scripts_pending_ = 0;
  // Pattern and context of each filter. As a vector it can hold the same pair twice.
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
  std::wstring script_path_;
  // Kept with the view, since playing stretches over several turns of the message loop.
  std::vector<Step> steps_;
  // Keeps the page script to one playing. The script can navigate by itself, and without this flag
  // the new page would start it again from its first step.
  bool played_ = false;
  // Work queued before close() can still come up after it, so the closing has to be remembered and
  // not just carried out.
  bool closed_ = false;
  UINT64 next_navigation_ = 0;
  // Numbers the page's calls: the first gets 1, the next 2.
  int next_call_ = 0;
  // The one counter behind the tokens of the lists below. It is INT64 because that is the type of
  // EventRegistrationToken::value.
  INT64 next_token_ = 0;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  // Apart from navigation_starting_ although the handler type is the same, so that a frame's
  // navigation and the page's own reach the handlers registered for each.
  Handlers<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> message_received_;
  Handlers<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading_;
  Handlers<ICoreWebView2SourceChangedEventHandler> source_changed_;
  Handlers<ICoreWebView2HistoryChangedEventHandler> history_changed_;
  Handlers<ICoreWebView2DocumentTitleChangedEventHandler> title_changed_;
  Handlers<ICoreWebView2WindowCloseRequestedEventHandler> close_requested_;
  Handlers<ICoreWebView2DownloadStartingEventHandler> download_starting_;
  Handlers<ICoreWebView2LaunchingExternalUriSchemeEventHandler> launching_external_;
  Handlers<ICoreWebView2ServerCertificateErrorDetectedEventHandler> certificate_error_;
  Handlers<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_;
};

}  // namespace qv::fake_runtime
