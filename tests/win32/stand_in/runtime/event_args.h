// The objects the fake hands to the shell's event handlers: the events' arguments,
// the requests and responses of served resources, and deferrals.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com_object.h"
#include "engine.h"

namespace qv::fake_runtime {

using namespace qv::webview;

// Completes an event the shell may put off: done runs once, after the handler
// returned without taking a deferral, or when the deferral it took completes.
class Deferral final : public Object<ICoreWebView2Deferral> {
 public:
  // The event name serves the log record of Complete; done is the work that waits for the shell's
  // answer.
  Deferral(std::shared_ptr<Engine> engine, std::string event, Task done)
      : engine_(std::move(engine)), event_(std::move(event)), done_(std::move(done)) {}
  // Each call is recorded, a repeated one too, but a repeat finds done_ empty and still returns
  // S_OK. A call from another thread returns before finish, so done_ stays in place and a later
  // call from the right thread can still complete the event.
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!engine_->enter("Deferral.Complete", "\"event\":" + quoted(event_))) {
      return RPC_E_WRONG_THREAD;
    }
    finish();
    return S_OK;
  }
  // Reached from Complete and from Deferrable::settle; the second way leaves no call in the log,
  // since the shell made none.
  void finish() {
    // Empty after the first finish, which is what holds done to a single run.
    if (!done_) return;
    Task done = std::move(done_);
    done_ = Task();
    // Posted, not called: done runs from the message loop, so never inside the Complete call or
    // the handler that led here, unless one of them dispatches messages itself.
    engine_->post(std::move(done));
  }

 private:
  // Shared, so the engine outlives a deferral the shell keeps after everything else has let go.
  std::shared_ptr<Engine> engine_;
  std::string event_;
  Task done_;
};

// The part of an event's arguments that hands out a deferral.
class Deferrable {
 public:
  // Each call hands out the same deferral with one more reference, which the caller must release.
  // Two handlers that both take it therefore share one completion: the first Complete finishes the
  // event and the second changes nothing.
  HRESULT take(ICoreWebView2Deferral** out) {
    if (out == nullptr) return E_POINTER;
    // Not armed, so there is nothing to put off. taken_ stays false on this path and on the null
    // one, as a failed request must not keep the event open.
    if (!deferral_) return E_UNEXPECTED;
    taken_ = true;
    deferral_->AddRef();
    *out = deferral_.get();
    return S_OK;
  }
  // Has to come before the handler is called: without it take answers E_UNEXPECTED and settle does
  // nothing, so done would not run.
  void arm(Com<Deferral> deferral) { deferral_ = std::move(deferral); }
  // After the handler returned.
  void settle() {
    // A taken deferral is left to Complete, even when the handler already completed it before
    // returning.
    if (!taken_ && deferral_) deferral_->finish();
  }

 private:
  // If done holds the arguments object, the two keep each other alive through this reference until
  // finish moves done into the engine's queue.
  Com<Deferral> deferral_;
  bool taken_ = false;
};

// Headers in the order they were set, with names compared without regard to case. SetHeader
// replaces, so setting Accept and then accept leaves one entry, spelled accept, at the end of the
// list.
class RequestHeaders final : public Object<ICoreWebView2HttpRequestHeaders> {
 public:
  std::vector<std::pair<std::wstring, std::wstring>> headers;

  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    for (auto& [n, v] : headers) {
      if (_wcsicmp(n.c_str(), name) == 0) return co_string(v, value);
    }
    // A missing header is a failure, not an empty string, so a caller can tell it from a header
    // whose value is empty.
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    *value = FALSE;
    for (auto& [n, v] : headers) {
      if (_wcsicmp(n.c_str(), name) == 0) *value = TRUE;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    // Clears every spelling of the name first, which keeps GetHeader from returning an older value
    // that stands earlier in the list.
    RemoveHeader(name);
    headers.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
    // Removing a name that is not there also succeeds.
    std::erase_if(headers, [name](const auto& h) { return _wcsicmp(h.first.c_str(), name) == 0; });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  GetHeaders(LPCWSTR /*name*/, ICoreWebView2HttpHeadersCollectionIterator** /*value*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  GetIterator(ICoreWebView2HttpHeadersCollectionIterator** /*value*/) override {
    return E_NOTIMPL;
  }
};

// Unlike RequestHeaders, appending keeps earlier entries of the same name. Two Set-Cookie headers
// both stay in the vector, while GetHeader gives only the first, so code that needs both must read
// the vector itself.
class ResponseHeaders final : public Object<ICoreWebView2HttpResponseHeaders> {
 public:
  std::vector<std::pair<std::wstring, std::wstring>> headers;

  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    headers.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    *value = find(name) != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    const std::wstring* found = find(name);
    if (found == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return co_string(*found, value);
  }
  // The pointer leads into the vector and holds only until the list changes; Contains and
  // GetHeader use it at once. Null means the name is absent.
  const std::wstring* find(LPCWSTR name) const {
    for (auto& [n, v] : headers) {
      if (_wcsicmp(n.c_str(), name) == 0) return &v;
    }
    return nullptr;
  }
  HRESULT STDMETHODCALLTYPE
  GetHeaders(LPCWSTR /*name*/, ICoreWebView2HttpHeadersCollectionIterator** /*value*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  GetIterator(ICoreWebView2HttpHeadersCollectionIterator** /*value*/) override {
    return E_NOTIMPL;
  }
};

// A response starts as status 200 with no content and an empty header list.
// CreateWebResourceResponse fills the fields directly, and the interface's setters can change
// status, reason and content afterwards.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
 public:
  Com<IStream> content;
  Com<ResponseHeaders> headers = Com<ResponseHeaders>::take(new ResponseHeaders);
  int status = 200;
  std::wstring reason;

  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = content.get();
    // The caller owns a reference to the stream it gets. A response without content answers S_OK
    // with null, so there is nothing to count then.
    if (*out != nullptr) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* stream) override {
    content = Com<IStream>::share(stream);
    return S_OK;
  }
  // Hands out the live list, not a copy: a header appended through it belongs to this response
  // from then on.
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** out) override {
    headers->AddRef();
    *out = headers.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override {
    *out = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int value) override {
    status = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override {
    return co_string(reason, out);
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR value) override {
    // A std::wstring cannot be assigned from a null pointer, so null is taken as an empty reason.
    reason = value != nullptr ? value : L"";
    return S_OK;
  }
};

// A request that a handler can read but hardly alter: the setters for URI, method and content
// return E_NOTIMPL. Its headers are the exception, because get_Headers hands out the live list and
// SetHeader on that list works.
class Request final : public Object<ICoreWebView2WebResourceRequest> {
 public:
  std::wstring uri;
  std::wstring method = L"GET";
  Com<RequestHeaders> headers = Com<RequestHeaders>::take(new RequestHeaders);

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return co_string(uri, out); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return co_string(method, out); }
  // S_OK with a null stream says that the request has no body, so a handler must test the pointer
  // as well as the result.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** out) override {
    headers->AddRef();
    *out = headers.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR /*uri*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR /*method*/) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* /*content*/) override { return E_NOTIMPL; }
};

// Arguments for a resource the shell may serve itself. A handler that has its answer ready puts
// the response and returns. One that needs time takes the deferral, returns, puts the response
// later and only then calls Complete, since Complete queues the work that was waiting.
class WebResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs>,
                                       public Deferrable {
 public:
  Com<Request> request = Com<Request>::take(new Request);
  // Null until a handler puts a response, which is how an unanswered request shows.
  Com<ICoreWebView2WebResourceResponse> response;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    request->AddRef();
    *out = request.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    *out = response.get();
    if (*out != nullptr) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    // Takes a reference of its own, so the handler may release the response right after putting
    // it.
    response = Com<ICoreWebView2WebResourceResponse>::share(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override { return take(out); }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
    *out = context;
    return S_OK;
  }
};

// Arguments without a deferral: a handler that wants to stop the navigation calls put_Cancel
// before it returns.
class NavigationStartingArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  std::wstring uri;
  bool user_initiated = false;
  // In WebView2 the navigation id pairs this event with the NavigationCompleted event of the same
  // navigation.
  UINT64 id = 0;
  BOOL cancel = FALSE;
  Com<RequestHeaders> headers = Com<RequestHeaders>::take(new RequestHeaders);

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return co_string(uri, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user_initiated;
    return S_OK;
  }
  // Redirects are not told apart: the answer is FALSE whatever led to the navigation.
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** out) override {
    headers->AddRef();
    *out = headers.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id;
    return S_OK;
  }
};

// With the HTTP status of the second: 0 when no server answered.
class NavigationCompletedArgs final : public Object<ICoreWebView2NavigationCompletedEventArgs2,
                                                    ICoreWebView2NavigationCompletedEventArgs> {
 public:
  // Nothing ties success, status and http_status together. Code that plays a failed navigation has
  // to set success to FALSE and choose the error status itself.
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 id = 0;
  int http_status = 0;

  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
    *out = success;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* out) override {
    *out = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* out) override {
    if (out == nullptr) return E_POINTER;
    *out = http_status;
    return S_OK;
  }
};

// A scheme the runtime would hand to another program: the launch waits for the
// handlers (or their deferral), and without a cancel the runtime asks the user.
class LaunchingExternalUriSchemeArgs final
    : public Object<ICoreWebView2LaunchingExternalUriSchemeEventArgs>,
      public Deferrable {
 public:
  std::wstring uri;
  std::wstring origin;
  BOOL user_initiated = FALSE;
  // Stays FALSE unless a handler objects, so an event nobody answers counts as not cancelled.
  BOOL cancel = FALSE;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return co_string(uri, out); }
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* out) override {
    return co_string(origin, out);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user_initiated;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel;
    return S_OK;
  }
  // With the deferral taken, this may come after the handler returned, but it should come before
  // Complete, which lets the waiting work go on.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override { return take(out); }
};

// A download about to start: the path offered is the Downloads folder and the
// suggested name, which the runtime writes over if a file has it.
class DownloadStartingArgs final : public Object<ICoreWebView2DownloadStartingEventArgs>,
                                   public Deferrable {
 public:
  // The engine is needed only to put a call that is not played into the record.
  explicit DownloadStartingArgs(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}
  std::wstring path;
  BOOL cancel = FALSE;
  // In WebView2, TRUE hides the default download dialog and does not stop the download; only
  // cancel does that.
  BOOL handled = FALSE;

  HRESULT STDMETHODCALLTYPE
  get_DownloadOperation(ICoreWebView2DownloadOperation** /*value*/) override {
    // Recorded as a failure besides returning E_NOTIMPL, so the log shows the use even if the
    // shell ignores the result.
    engine_->log().failure("not played: DownloadStartingEventArgs.get_DownloadOperation");
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
    return co_string(path, out);
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
    // Refused before the assignment, which a null pointer would make undefined; the path offered
    // earlier stays as it was.
    if (value == nullptr) return E_INVALIDARG;
    path = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override { return take(out); }

 private:
  std::shared_ptr<Engine> engine_;
};

// One message posted by a page, held as the plain string. Both readers start from text: one gives
// it unchanged, the other as a JSON string literal.
class WebMessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  std::wstring source;
  std::wstring text;

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return co_string(source, out); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    // The page posted a string; its JSON form is that string quoted.
    std::wstring json = L"\"";
    for (wchar_t c : text) {
      // The backslash goes in first and the character itself follows below. A text of a"b becomes
      // "a\"b", with the outer quotes coming from the start value and the return.
      if (c == L'"' || c == L'\\') json += L'\\';
      if (c == L'\n') {
        json += L"\\n";
        // Skips the append below, so the raw line break does not follow its two-character escape.
        continue;
      }
      json += c;
    }
    return co_string(json + L"\"", out);
  }
  // Has no branch for a message that is not a string, because a string is the only kind held here.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    return co_string(text, out);
  }
};

// Arguments for a permission the page asks for. The handler answers through put_State, either
// before it returns or, with the deferral taken, before it calls Complete.
class PermissionArgs final : public Object<ICoreWebView2PermissionRequestedEventArgs>,
                             public Deferrable {
 public:
  std::wstring uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  // Still the default after the event if no handler decided, which differs from an explicit allow
  // or deny.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return co_string(uri, out); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  // Each request is reported as the user's doing; there is no field to play one that the page made
  // by itself.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* out) override {
    *out = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    state = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override { return take(out); }
};

// Arguments for a window the page wants to open. Whether the shell gave a web view and whether it
// marked the event handled are kept apart, so either can be checked without the other.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs>,
                            public Deferrable {
 public:
  std::wstring uri;
  BOOL handled = FALSE;
  // Only the fact is kept, not the pointer, so no reference to the given web view is taken.
  bool new_window_given = false;
  BOOL user_initiated = TRUE;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return co_string(uri, out); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* value) override {
    // The last call decides: putting null after a web view sets this back to false.
    new_window_given = value != nullptr;
    return S_OK;
  }
  // Null even after put_NewWindow, because the web view itself was not stored.
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user_initiated;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override { return take(out); }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** /*value*/) override {
    return E_NOTIMPL;
  }
};

// With the reason and the exit code, as runtimes since the second version of the
// arguments give them; an old runtime answers only the first.
class ProcessFailedArgs final
    : public Object<ICoreWebView2ProcessFailedEventArgs2, ICoreWebView2ProcessFailedEventArgs> {
 public:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED;
  // The code does not fit a positive int, so the cast stores it as -1073741819; comparing it with
  // the hexadecimal form needs a cast back to unsigned.
  int exit_code = static_cast<int>(0xC0000005);  // an access violation
  // Changes only what QueryInterface answers. It has to be set before the handler gets the object,
  // as a pointer to the second interface already obtained goes on working.
  bool old_runtime = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Hides the second interface, through which the reason and the exit code are reached. A shell
    // that asks for it must then manage with the failure kind alone. A null out is left to the
    // base method, since this branch writes through it.
    if (old_runtime && out != nullptr &&
        IsEqualIID(iid, qv::webview::iid_of<ICoreWebView2ProcessFailedEventArgs2>())) {
      *out = nullptr;
      // COM wants the out pointer null when an interface is refused, hence the assignment before
      // this return.
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* out) override {
    *out = reason;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* out) override {
    *out = exit_code;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* out) override {
    return co_string(L"", out);
  }
  // Sets the pointer to null although the call fails, so a caller that ignores the result does not
  // read an unset value.
  HRESULT STDMETHODCALLTYPE
  get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
};

// One key message of an accelerator, as the runtime hands it on: the window
// message's lParam and the same facts unpacked.
class AcceleratorKeyArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs2,
                                               ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  // Held apart from status: code that plays a key release sets this to a key-up kind and also sets
  // IsKeyReleased, or the two accounts of the event differ.
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  UINT virtual_key = 0;
  // Zeroed at the start. get_KeyEventLParam is computed from it, so the packed and unpacked forms
  // agree.
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  BOOL handled = FALSE;
  // In WebView2, FALSE keeps the browser from acting on its own shortcut for this key, which is
  // separate from handled.
  BOOL browser_keys = TRUE;

  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* out) override {
    *out = virtual_key;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* out) override {
    // Packs the fields as a Windows key message does: repeat count in bits 0 to 15, scan code in
    // 16 to 23, then the flags. With a repeat count of 1 and scan code 0x1e, a first press gives
    // 0x001E0001 and its release, with WasKeyDown and IsKeyReleased set, 0xC01E0001. The masks
    // keep a larger count or scan code from spilling into the neighbouring bits. A release sets
    // bit 31, so the INT is negative and should be read as bits, not as a number.
    UINT32 l = (status.RepeatCount & 0xffff) | ((status.ScanCode & 0xff) << 16) |
               (status.IsExtendedKey ? 1u << 24 : 0) | (status.IsMenuKeyDown ? 1u << 29 : 0) |
               (status.WasKeyDown ? 1u << 30 : 0) | (status.IsKeyReleased ? 1u << 31 : 0);
    *out = static_cast<INT>(l);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* out) override {
    *out = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* out) override {
    *out = browser_keys;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL value) override {
    browser_keys = value;
    return S_OK;
  }
};

}  // namespace qv::fake_runtime
