// The page the fake plays. A navigation raises NavigationStarting; a document the
// shell filtered for is asked of its WebResourceRequested handlers (a server's
// address is simply answered); the document scripts registered before the
// navigation began are the ones its document gets; then NavigationCompleted. The
// app's own page then sends, as its bridge would, a qv_app_info call, and after the
// first load the test's page script plays.
#include "web_view.h"

#include <shlobj.h>

#include <climits>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "event_args.h"

namespace qv::fake_runtime {
namespace {

constexpr wchar_t kAppOrigin[] = L"qorva://localhost/";

bool glob(const wchar_t* pattern, const wchar_t* text) {
  if (*pattern == L'\0') return *text == L'\0';
  if (*pattern == L'*')
    return glob(pattern + 1, text) || (*text != L'\0' && glob(pattern, text + 1));
  return *text != L'\0' && *pattern == *text && glob(pattern + 1, text + 1);
}

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

// A scheme the engine does not load itself: the system's program for it would get it.
bool external_scheme(const std::wstring& uri) {
  size_t colon = uri.find(L':');
  if (colon == std::wstring::npos || colon == 0) return false;
  std::wstring scheme = uri.substr(0, colon);
  for (auto& c : scheme) c = static_cast<wchar_t>(towlower(c));
  for (const wchar_t* own :
       {L"http", L"https", L"about", L"data", L"blob", L"javascript", L"file", L"qorva"}) {
    if (scheme == own) return false;
  }
  return true;
}

// The origin of an address ("scheme://host[:port]"), empty for none.
std::wstring origin_of(const std::wstring& uri) {
  size_t start = uri.find(L"://");
  if (start == std::wstring::npos) return {};
  size_t end = uri.find(L'/', start + 3);
  return uri.substr(0, end);
}

std::string uri_field(const std::wstring& uri) {
  return "\"uri\":" + quoted(utf8(uri.c_str()));
}

std::wstring header_value(ICoreWebView2WebResourceResponse* response, const wchar_t* name) {
  Com<ICoreWebView2HttpResponseHeaders> headers;
  ICoreWebView2HttpResponseHeaders* raw = nullptr;
  if (FAILED(response->get_Headers(&raw)) || raw == nullptr) return {};
  headers = Com<ICoreWebView2HttpResponseHeaders>::take(raw);
  LPWSTR value = nullptr;
  if (FAILED(headers->GetHeader(name, &value)) || value == nullptr) return {};
  std::wstring out = value;
  CoTaskMemFree(value);
  return out;
}

ULONGLONG content_size(ICoreWebView2WebResourceResponse* response) {
  IStream* stream = nullptr;
  if (FAILED(response->get_Content(&stream)) || stream == nullptr) return 0;
  STATSTG stat{};
  ULONGLONG size = SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) ? stat.cbSize.QuadPart : 0;
  stream->Release();
  return size;
}

COREWEBVIEW2_PERMISSION_KIND permission_kind(const std::wstring& name) {
  if (name == L"microphone") return COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
  if (name == L"geolocation") return COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION;
  if (name == L"notifications") return COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
  return COREWEBVIEW2_PERMISSION_KIND_CAMERA;
}

std::wstring env(const wchar_t* name) {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
  return n > 0 && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

// How far each page script has played in this process: a web view made after the
// engine's browser process failed goes on from there rather than from the start.
std::map<std::wstring, size_t>& script_progress() {
  static std::map<std::wstring, size_t> progress;
  return progress;
}

// What the web views of this process share for the page script's flow steps: the
// one that plays the script, the ids of its calls sent and answered, the scripts
// the program ran, and the one step waiting for something of these.
struct Stage {
  std::vector<WebView*> views;
  WebView* player = nullptr;
  std::set<int> pending;
  std::set<int> answered;
  std::vector<std::wstring> scripts;
  std::function<bool()> ready;
  Task resume;
};

Stage& stage() {
  static Stage s;
  return s;
}

// Something a waiting step may wait for happened: it goes on once what it waits
// for is there.
void poke(Engine& engine) {
  Stage& s = stage();
  if (!s.resume || !s.ready()) return;
  Task resume = std::move(s.resume);
  s.resume = Task();
  s.ready = nullptr;
  engine.post(std::move(resume));
}

// The id a reply carries last ({"ok":...,"id":N}), or none.
std::optional<int> reply_id(const std::wstring& text) {
  size_t at = text.rfind(L"\"id\":");
  if (at == std::wstring::npos) return std::nullopt;
  wchar_t* end = nullptr;
  long id = wcstol(text.c_str() + at + 5, &end, 10);
  if (end == text.c_str() + at + 5) return std::nullopt;
  return static_cast<int>(id);
}

// The highest numbered web view interface the script's runtime knows; all of them
// without an "old-runtime" step.
int known_version(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    if (s.verb == "old-runtime" && !s.args.empty()) return _wtoi(s.args[0].c_str());
  }
  return INT_MAX;
}

template <class... I>
int numbered(REFIID iid) {
  int version = 0;
  int n = 1;
  ((++n, version = version == 0 && IsEqualIID(iid, iid_of<I>()) ? n : version), ...);
  return version;
}

int web_view_version(REFIID iid) {
  return numbered<ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4, ICoreWebView2_5,
                  ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9,
                  ICoreWebView2_10, ICoreWebView2_11, ICoreWebView2_12, ICoreWebView2_13,
                  ICoreWebView2_14, ICoreWebView2_15, ICoreWebView2_16, ICoreWebView2_17,
                  ICoreWebView2_18, ICoreWebView2_19, ICoreWebView2_20, ICoreWebView2_21,
                  ICoreWebView2_22, ICoreWebView2_23, ICoreWebView2_24, ICoreWebView2_25,
                  ICoreWebView2_26, ICoreWebView2_27, ICoreWebView2_28>(iid);
}

// How many more times each repeated step plays, by script and step.
std::map<std::pair<std::wstring, size_t>, unsigned long>& repeats() {
  static std::map<std::pair<std::wstring, size_t>, unsigned long> left;
  return left;
}

// What an uninstaller takes away: the value naming the installed runtime's folder.
void remove_registration() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER,
                    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\"
                    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                    0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return;
  }
  RegDeleteValueW(key, L"EBWebView");
  RegCloseKey(key);
}

}  // namespace

WebView::WebView(std::shared_ptr<Engine> engine, Com<ICoreWebView2Environment> environment)
    : engine_(std::move(engine)),
      environment_(std::move(environment)),
      settings_(Com<Settings>::take(new Settings(engine_))),
      script_path_(env(L"QV_FAKE_WEBVIEW_SCRIPT")),
      steps_(read_page_script(script_path_)) {
  stage().views.push_back(this);
}

WebView::~WebView() {
  Stage& s = stage();
  std::erase(s.views, this);
  if (s.player == this) s.player = nullptr;
}

void WebView::close() {
  closed_ = true;
  if (stage().player == this) stage().player = nullptr;
}

HRESULT WebView::QueryInterface(REFIID iid, void** out) {
  int version = web_view_version(iid);
  if (version > known_version(steps_)) {
    if (out != nullptr) *out = nullptr;
    engine_->log().write("event", "NoInterface",
                         "\"interface\":\"ICoreWebView2_" + std::to_string(version) + "\"");
    return E_NOINTERFACE;
  }
  return LaterWebView::QueryInterface(iid, out);
}

HRESULT WebView::not_played(const char* method) {
  engine_->log().failure(std::string("not played: ") + method);
  return E_NOTIMPL;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** out) {
  if (!engine_->enter("get_Settings")) return RPC_E_WRONG_THREAD;
  settings_->AddRef();
  *out = settings_.get();
  return S_OK;
}

HRESULT WebView::get_Environment(ICoreWebView2Environment** out) {
  if (!engine_->enter("get_Environment")) return RPC_E_WRONG_THREAD;
  environment_->AddRef();
  *out = environment_.get();
  return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  if (!engine_->enter("get_Source")) return RPC_E_WRONG_THREAD;
  return co_string(source_, uri);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (!engine_->enter("Navigate", uri_field(uri))) return RPC_E_WRONG_THREAD;
  if (scripts_pending_ > 0) {
    engine_->log().failure("Navigate before AddScriptToExecuteOnDocumentCreated completed");
  }
  auto self = Com<WebView>::share(this);
  std::wstring target = uri;
  engine_->post([self = std::move(self), target] { self->navigate(target, false); });
  return S_OK;
}

void WebView::navigate(std::wstring uri, bool user_initiated) {
  if (closed_) return;
  auto args = Com<NavigationStartingArgs>::take(new NavigationStartingArgs);
  args->uri = uri;
  args->user_initiated = user_initiated;
  args->id = ++next_navigation_;
  size_t scripts = scripts_.size();
  for (auto& handler : navigation_starting_.all()) {
    engine_->invoke("NavigationStarting", [&] { handler->Invoke(this, args.get()); });
  }
  engine_->log().write("event", "NavigationStarting",
                       uri_field(uri) + ",\"cancel\":" + (args->cancel ? "true" : "false"));
  if (args->cancel) {
    finish(uri, args->id, scripts, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    return;
  }
  if (filtered(uri)) {
    serve(uri, args->id, scripts);
  } else if (starts_with(uri, L"https://") || starts_with(uri, L"http://")) {
    finish(uri, args->id, scripts, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200);
  } else if (external_scheme(uri)) {
    // The launch comes between the navigation's start and its (aborted) end.
    launch(uri, user_initiated, [self = Com<WebView>::share(this), uri, id = args->id, scripts] {
      self->finish(uri, id, scripts, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    });
  } else {
    finish(uri, args->id, scripts, false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  }
}

bool WebView::filtered(const std::wstring& uri) const {
  for (auto& [pattern, context] : filters_) {
    if ((context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
         context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT) &&
        glob(pattern.c_str(), uri.c_str())) {
      return true;
    }
  }
  return false;
}

void WebView::serve(std::wstring uri, UINT64 id, size_t scripts) {
  auto args = Com<WebResourceRequestedArgs>::take(new WebResourceRequestedArgs);
  args->request->uri = uri;
  auto self = Com<WebView>::share(this);
  args->arm(Com<Deferral>::take(new Deferral(
      engine_, "WebResourceRequested",
      [self = std::move(self), args = Com<WebResourceRequestedArgs>::share(args.get()), uri, id,
       scripts] {
        ICoreWebView2WebResourceResponse* response = args->response.get();
        if (response == nullptr) {
          self->engine_->log().write("event", "WebResourceResponse",
                                     uri_field(uri) + ",\"status\":null");
          self->finish(uri, id, scripts, false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
          return;
        }
        int status = 0;
        response->get_StatusCode(&status);
        std::wstring type = header_value(response, L"Content-Type");
        self->engine_->log().write("event", "WebResourceResponse",
                                   uri_field(uri) + ",\"status\":" + std::to_string(status) +
                                       ",\"content_type\":" + quoted(utf8(type.c_str())) +
                                       ",\"bytes\":" + std::to_string(content_size(response)));
        bool ok = status >= 200 && status < 300;
        self->finish(uri, id, scripts, ok,
                     ok ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                        : COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE,
                     status);
      })));
  for (auto& handler : resource_requested_.all()) {
    engine_->invoke("WebResourceRequested", [&] { handler->Invoke(this, args.get()); });
  }
  args->settle();
}

void WebView::finish(std::wstring uri, UINT64 id, size_t scripts, bool success,
                     COREWEBVIEW2_WEB_ERROR_STATUS status, int http) {
  if (closed_) return;
  if (success) {
    source_ = uri;
    // Only what was registered when the navigation began runs in its document.
    engine_->log().write("event", "DocumentCreated",
                         uri_field(uri) + ",\"scripts\":" + std::to_string(scripts));
  }
  auto args = Com<NavigationCompletedArgs>::take(new NavigationCompletedArgs);
  args->success = success;
  args->status = status;
  args->id = id;
  args->http_status = http;
  engine_->log().write("event", "NavigationCompleted",
                       uri_field(uri) + ",\"success\":" + (success ? "true" : "false") +
                           ",\"status\":" + std::to_string(status) +
                           ",\"http\":" + std::to_string(http));
  for (auto& handler : navigation_completed_.all()) {
    engine_->invoke("NavigationCompleted", [&] { handler->Invoke(this, args.get()); });
  }
  if (!success) return;
  if (starts_with(uri, kAppOrigin) && scripts > 0) {
    engine_->post([self = Com<WebView>::share(this), uri] { self->post_message(uri, uri); });
  }
  poke(*engine_);
  // One web view plays the script; a card's or another window's goes on without. The
  // player whose page failed plays its step again on the page that comes next.
  if (!played_ && (stage().player == nullptr || stage().player == this)) {
    played_ = true;
    stage().player = this;
    engine_->post(
        [self = Com<WebView>::share(this)] { self->play(script_progress()[self->script_path_]); });
  }
}

void WebView::post_message(std::wstring source, std::wstring href, std::wstring call) {
  if (closed_) return;
  if (!settings_->web_messages_enabled() || !settings_->scripts_enabled()) {
    engine_->log().write("event", "WebMessageDropped", uri_field(source));
    return;
  }
  auto args = Com<WebMessageArgs>::take(new WebMessageArgs);
  args->source = source;
  if (call.empty()) {
    call = L"{\"id\":" + std::to_wstring(++next_call_) + L",\"cmd\":\"qv_app_info\",\"args\":{}}";
  }
  args->text = href + L"\n" + call;
  engine_->log().write("event", "WebMessageReceived",
                       "\"source\":" + quoted(utf8(source.c_str())) +
                           ",\"message\":" + quoted(utf8(args->text.c_str())));
  for (auto& handler : message_received_.all()) {
    engine_->invoke("WebMessageReceived", [&] { handler->Invoke(this, args.get()); });
  }
}

// A frame of the page goes elsewhere: only the frame's handlers hear of it, and a
// cancelled one stays where it was.
void WebView::navigate_frame(std::wstring uri) {
  if (closed_) return;
  auto args = Com<NavigationStartingArgs>::take(new NavigationStartingArgs);
  args->uri = uri;
  args->id = ++next_navigation_;
  for (auto& handler : frame_navigation_starting_.all()) {
    engine_->invoke("FrameNavigationStarting", [&] { handler->Invoke(this, args.get()); });
  }
  engine_->log().write("event", "FrameNavigationStarting",
                       uri_field(uri) + ",\"cancel\":" + (args->cancel ? "true" : "false"));
}

void WebView::play(size_t step) {
  if (closed_ || step >= steps_.size()) return;
  script_progress()[script_path_] = step + 1;
  const Step& s = steps_[step];
  auto next = [self = Com<WebView>::share(this), step] {
    self->engine_->post([self = Com<WebView>::share(self.get()), step] { self->play(step + 1); });
  };
  auto arg = [&s](size_t i) { return i < s.args.size() ? s.args[i] : std::wstring(); };
  if (s.verb == "message") {
    post_message(arg(0), arg(1), arg(2));
    next();
  } else if (s.verb == "frame-navigate") {
    navigate_frame(arg(0));
    next();
  } else if (s.verb == "navigate") {
    navigate(arg(0), true);
    next();
  } else if (s.verb == "launch") {
    launch(arg(0), arg(1) == L"user", std::move(next));
  } else if (s.verb == "download") {
    download(arg(0), arg(1), std::move(next));
  } else if (s.verb == "permission") {
    auto args = Com<PermissionArgs>::take(new PermissionArgs);
    args->uri = arg(0);
    args->kind = permission_kind(arg(1));
    args->arm(Com<Deferral>::take(
        new Deferral(engine_, "PermissionRequested",
                     [self = Com<WebView>::share(this),
                      args = Com<PermissionArgs>::share(args.get()), next = std::move(next)] {
                       self->engine_->log().write("event", "PermissionRequested",
                                                  uri_field(args->uri) +
                                                      ",\"kind\":" + std::to_string(args->kind) +
                                                      ",\"state\":" + std::to_string(args->state));
                       next();
                     })));
    for (auto& handler : permission_requested_.all()) {
      engine_->invoke("PermissionRequested", [&] { handler->Invoke(this, args.get()); });
    }
    args->settle();
  } else if (s.verb == "new-window") {
    auto args = Com<NewWindowArgs>::take(new NewWindowArgs);
    args->uri = arg(0);
    // window.open from a script of the page's own, not from the user's click.
    args->user_initiated = arg(1) == L"script" ? FALSE : TRUE;
    args->arm(Com<Deferral>::take(new Deferral(
        engine_, "NewWindowRequested",
        [self = Com<WebView>::share(this), args = Com<NewWindowArgs>::share(args.get()),
         next = std::move(next)] {
          self->engine_->log().write(
              "event", "NewWindowRequested",
              uri_field(args->uri) + ",\"user\":" + (args->user_initiated ? "true" : "false") +
                  ",\"handled\":" + (args->handled ? "true" : "false") +
                  ",\"new_window\":" + (args->new_window_given ? "true" : "false"));
          next();
        })));
    for (auto& handler : new_window_requested_.all()) {
      engine_->invoke("NewWindowRequested", [&] { handler->Invoke(this, args.get()); });
    }
    args->settle();
  } else if (s.verb == "process-failed" || s.verb == "uninstall") {
    // Raised after the process is gone, from the loop, as the engine raises it.
    auto args = Com<ProcessFailedArgs>::take(new ProcessFailedArgs);
    if (arg(0) == L"render") args->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    args->old_runtime = arg(2) == L"old";
    // "times": the step plays again on each new page (or web view) until done.
    auto& left = repeats()[{script_path_, step}];
    if (left == 0) left = arg(1).empty() ? 1 : std::stoul(arg(1));
    bool again = --left > 0;
    if (again) script_progress()[script_path_] = step;
    // The runtime taken off the machine: its browser goes with it, and the
    // registration the loader reads goes too.
    if (s.verb == "uninstall") remove_registration();
    engine_->log().write(
        "event", "ProcessFailed",
        "\"kind\":" + std::to_string(args->kind) + ",\"ms\":" + std::to_string(GetTickCount64()));
    for (auto& handler : process_failed_.all()) {
      engine_->invoke("ProcessFailed", [&] { handler->Invoke(this, args.get()); });
    }
    // With the browser's process this web view is gone; a new one plays on.
    if (args->kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      close();
    } else if (again) {
      played_ = false;  // the page that loads next fails again
    } else {
      next();
    }
  } else if (!play_flow_step(s, std::move(next))) {
    engine_->log().failure("unknown page script step: " + s.verb);
    next();
  }
}

void WebView::launch(std::wstring uri, bool user_initiated, Task then) {
  if (closed_) return;
  auto args = Com<LaunchingExternalUriSchemeArgs>::take(new LaunchingExternalUriSchemeArgs);
  args->uri = uri;
  args->origin = origin_of(source_);
  args->user_initiated = user_initiated ? TRUE : FALSE;
  args->arm(Com<Deferral>::take(new Deferral(
      engine_, "LaunchingExternalUriScheme",
      [self = Com<WebView>::share(this),
       args = Com<LaunchingExternalUriSchemeArgs>::share(args.get()),
       then = std::move(then)]() mutable {
        self->engine_->log().write("event", "LaunchingExternalUriScheme",
                                   uri_field(args->uri) +
                                       ",\"origin\":" + quoted(utf8(args->origin.c_str())) +
                                       ",\"cancel\":" + (args->cancel ? "true" : "false"));
        // Not cancelled, the runtime asks the user whether the other program opens it.
        if (!args->cancel) {
          self->engine_->log().write("event", "ExternalLaunchAsked", uri_field(args->uri));
        }
        then();
      })));
  for (auto& handler : launching_external_.all()) {
    engine_->invoke("LaunchingExternalUriScheme", [&] { handler->Invoke(this, args.get()); });
  }
  args->settle();
}

// The runtime offers the Downloads folder and the address's last part as the path;
// at the end the file is at the path the handlers left, over any file there.
void WebView::download(std::wstring uri, std::wstring mime, Task then) {
  if (closed_) return;
  (void)mime;
  std::wstring name = uri.substr(uri.find_last_of(L'/') + 1);
  name = name.substr(0, name.find_first_of(L"?#"));
  if (name.empty()) name = L"download";
  std::wstring folder;
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &known))) folder = known;
  CoTaskMemFree(known);
  auto args = Com<DownloadStartingArgs>::take(new DownloadStartingArgs(engine_));
  args->path = folder + L"\\" + name;
  args->arm(Com<Deferral>::take(new Deferral(
      engine_, "DownloadStarting",
      [self = Com<WebView>::share(this), args = Com<DownloadStartingArgs>::share(args.get()), uri,
       then = std::move(then)]() mutable {
        self->engine_->log().write("event", "DownloadStarting",
                                   uri_field(uri) +
                                       ",\"path\":" + quoted(utf8(args->path.c_str())) +
                                       ",\"cancel\":" + (args->cancel ? "true" : "false") +
                                       ",\"handled\":" + (args->handled ? "true" : "false"));
        if (!args->cancel) {
          std::string body = utf8(uri.c_str());
          HANDLE file = CreateFileW(args->path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
          DWORD wrote = 0;
          bool written = file != INVALID_HANDLE_VALUE &&
                         WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &wrote,
                                   nullptr) != FALSE;
          if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
          self->engine_->log().write("event", "DownloadCompleted",
                                     "\"path\":" + quoted(utf8(args->path.c_str())) +
                                         ",\"written\":" + (written ? "true" : "false"));
        }
        then();
      })));
  for (auto& handler : download_starting_.all()) {
    engine_->invoke("DownloadStarting", [&] { handler->Invoke(this, args.get()); });
  }
  args->settle();
}

// call <id> <source address> <page address> <command> <json args>: the bridge's call
// from the oldest live web view showing the source (the step waits for one), as
// its relay sends it. Its answer is recorded by id.
// wait reply <id> | wait script <text> | wait page <address> | wait signal <name>:
// goes on once the program answered that call, ran a script holding text in some
// web view, some web view shows the address, or the test set the named event.
// old-runtime <n>: read when the web view is made; playing it does nothing.
// key <virtual key> [ctrl] [shift]: the controller's AcceleratorKeyPressed for each
// key's down and up.
bool WebView::play_flow_step(const Step& s, Task next) {
  auto arg = [&s](size_t i) { return i < s.args.size() ? s.args[i] : std::wstring(); };
  auto showing = [](const std::wstring& address) -> WebView* {
    for (WebView* view : stage().views) {
      if (!view->closed_ && view->source_ == address) return view;
    }
    return nullptr;
  };
  std::function<bool()> ready;
  Task then;
  if (s.verb == "call") {
    std::wstring json;
    for (size_t i = 4; i < s.args.size(); ++i) json += (i > 4 ? L" " : L"") + s.args[i];
    if (json.empty()) json = L"{}";
    int id = _wtoi(arg(0).c_str());
    std::wstring source = arg(1);
    std::wstring call =
        L"{\"id\":" + std::to_wstring(id) + L",\"cmd\":\"" + arg(3) + L"\",\"args\":" + json + L"}";
    ready = [showing, source] { return showing(source) != nullptr; };
    then = [showing, id, source, href = arg(2), call, next = std::move(next)]() mutable {
      showing(source)->post_call(id, source, href, call);
      next();
    };
  } else if (s.verb == "wait" && arg(0) == L"reply") {
    int id = _wtoi(arg(1).c_str());
    ready = [id] { return stage().answered.count(id) > 0; };
    then = std::move(next);
  } else if (s.verb == "wait" && arg(0) == L"script") {
    ready = [text = arg(1)] {
      for (auto& script : stage().scripts) {
        if (script.find(text) != std::wstring::npos) return true;
      }
      return false;
    };
    then = std::move(next);
  } else if (s.verb == "wait" && arg(0) == L"page") {
    ready = [showing, address = arg(1)] { return showing(address) != nullptr; };
    then = std::move(next);
  } else if (s.verb == "wait" && arg(0) == L"signal") {
    // The test's own moment, as a named event it sets; the step goes on from the
    // engine's thread, as everything else does.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, arg(1).c_str());
    std::thread([event, engine = engine_, next = std::move(next)]() mutable {
      WaitForSingleObject(event, INFINITE);
      CloseHandle(event);
      engine->post(std::move(next));
    }).detach();
    return true;
  } else if (s.verb == "old-runtime") {
    next();
    return true;
  } else if (s.verb == "key") {
    std::wstring name = arg(0);
    UINT key = name.size() == 1 && iswalnum(name[0])
                   ? static_cast<UINT>(towupper(name[0]))
                   : static_cast<UINT>(std::wcstoul(name.c_str(), nullptr, 0));
    std::vector<UINT> held;
    for (size_t i = 1; i < s.args.size(); ++i) {
      if (s.args[i] == L"ctrl") held.push_back(VK_CONTROL);
      if (s.args[i] == L"shift") held.push_back(VK_SHIFT);
    }
    // The modifiers go down first and come up last; each is a key of its own.
    std::vector<KeyStroke> strokes;
    for (UINT k : held) strokes.push_back({k, false});
    strokes.push_back({key, false});
    strokes.push_back({key, true});
    for (auto k = held.rbegin(); k != held.rend(); ++k) strokes.push_back({*k, true});
    if (!keys_) {
      engine_->log().failure("key step without a controller");
      next();
      return true;
    }
    keys_(std::move(strokes), std::move(next));
    return true;
  } else {
    return false;
  }
  Stage& stage_now = stage();
  if (stage_now.resume) engine_->log().failure("two page script steps waiting at once");
  stage_now.ready = std::move(ready);
  stage_now.resume = std::move(then);
  poke(*engine_);
  return true;
}

void WebView::post_call(int id, std::wstring source, std::wstring href, std::wstring call) {
  if (!settings_->web_messages_enabled() || !settings_->scripts_enabled()) {
    engine_->log().write("event", "WebMessageDropped", uri_field(source));
    return;
  }
  stage().pending.insert(id);
  auto args = Com<WebMessageArgs>::take(new WebMessageArgs);
  args->source = source;
  args->text = href + L"\n" + call;
  engine_->log().write("event", "WebMessageReceived",
                       "\"source\":" + quoted(utf8(source.c_str())) +
                           ",\"message\":" + quoted(utf8(args->text.c_str())));
  for (auto& handler : message_received_.all()) {
    engine_->invoke("WebMessageReceived", [&] { handler->Invoke(this, args.get()); });
  }
}

HRESULT WebView::ExecuteScript(LPCWSTR javaScript,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  std::wstring script = javaScript != nullptr ? javaScript : L"";
  if (!engine_->enter("ExecuteScript",
                      uri_field(source_) + ",\"script\":" + quoted(utf8(script.c_str())))) {
    return RPC_E_WRONG_THREAD;
  }
  stage().scripts.push_back(script);
  // The one script of the program's the fake's page acts on: it loads the page again.
  if (script == L"location.reload()") {
    engine_->post(
        [self = Com<WebView>::share(this), target = source_] { self->navigate(target, false); });
  }
  auto done = Com<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
  // The script's value comes later, as JSON; these scripts give none the fake knows.
  engine_->post([self = Com<WebView>::share(this), done = std::move(done)] {
    if (done) {
      self->engine_->invoke("ExecuteScriptCompleted", [&] { done->Invoke(S_OK, L"null"); });
    }
    poke(*self->engine_);
  });
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  std::wstring script = javaScript != nullptr ? javaScript : L"";
  if (!engine_->enter("AddScriptToExecuteOnDocumentCreated",
                      "\"length\":" + std::to_string(script.size()))) {
    return RPC_E_WRONG_THREAD;
  }
  ++scripts_pending_;
  auto self = Com<WebView>::share(this);
  auto done = Com<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
  engine_->post([self = std::move(self), done = std::move(done), script] {
    self->scripts_.push_back(script);
    std::wstring id = std::to_wstring(self->scripts_.size());
    // In from here: a navigation the completion handler starts gets it.
    --self->scripts_pending_;
    if (done) {
      self->engine_->invoke("AddScriptToExecuteOnDocumentCreatedCompleted",
                            [&] { done->Invoke(S_OK, id.c_str()); });
    }
  });
  return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  if (!engine_->enter("RemoveScriptToExecuteOnDocumentCreated")) return RPC_E_WRONG_THREAD;
  (void)id;
  return E_NOTIMPL;
}

HRESULT WebView::Reload() {
  if (!engine_->enter("Reload")) return RPC_E_WRONG_THREAD;
  auto self = Com<WebView>::share(this);
  std::wstring target = source_;
  engine_->post([self = std::move(self), target] { self->navigate(target, false); });
  return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  if (!engine_->enter("PostWebMessageAsJson", "\"message\":" + quoted(utf8(json)))) {
    return RPC_E_WRONG_THREAD;
  }
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  if (!engine_->enter("PostWebMessageAsString", "\"message\":" + quoted(utf8(text)))) {
    return RPC_E_WRONG_THREAD;
  }
  // An answer to a call of the script's: recorded by its id when it reaches the page.
  if (auto id = reply_id(text != nullptr ? text : L""); id && stage().pending.erase(*id) > 0) {
    std::wstring answer = text;
    engine_->post([self = Com<WebView>::share(this), id = *id, answer] {
      self->engine_->log().write(
          "event", "Answer",
          "\"id\":" + std::to_string(id) + ",\"message\":" + quoted(utf8(answer.c_str())));
      stage().answered.insert(id);
      poke(*self->engine_);
    });
  }
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!engine_->enter("AddWebResourceRequestedFilter",
                      uri_field(uri) + ",\"context\":" + std::to_string(context))) {
    return RPC_E_WRONG_THREAD;
  }
  filters_.emplace_back(uri, context);
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!engine_->enter("RemoveWebResourceRequestedFilter", uri_field(uri)))
    return RPC_E_WRONG_THREAD;
  std::erase_if(filters_, [&](const auto& f) { return f.first == uri && f.second == context; });
  return S_OK;
}

// Handler registrations: recorded, kept, and removed by token.
#define QV_FAKE_EVENT(Name, Handler, list)                                       \
  HRESULT WebView::add_##Name(Handler* handler, EventRegistrationToken* token) { \
    if (!engine_->enter("add_" #Name)) return RPC_E_WRONG_THREAD;                \
    return list.add(handler, token, next_token_);                                \
  }                                                                              \
  HRESULT WebView::remove_##Name(EventRegistrationToken token) {                 \
    if (!engine_->enter("remove_" #Name)) return RPC_E_WRONG_THREAD;             \
    return list.remove(token);                                                   \
  }
QV_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_starting_)
QV_FAKE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
              frame_navigation_starting_)
QV_FAKE_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
              navigation_completed_)
QV_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
              resource_requested_)
QV_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, message_received_)
QV_FAKE_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler,
              permission_requested_)
QV_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
              new_window_requested_)
QV_FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
QV_FAKE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading_)
QV_FAKE_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, source_changed_)
QV_FAKE_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, history_changed_)
QV_FAKE_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, title_changed_)
QV_FAKE_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, close_requested_)
QV_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, download_starting_)
QV_FAKE_EVENT(LaunchingExternalUriScheme, ICoreWebView2LaunchingExternalUriSchemeEventHandler,
              launching_external_)
QV_FAKE_EVENT(ServerCertificateErrorDetected,
              ICoreWebView2ServerCertificateErrorDetectedEventHandler, certificate_error_)
QV_FAKE_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler, context_menu_)
#undef QV_FAKE_EVENT

}  // namespace qv::fake_runtime
