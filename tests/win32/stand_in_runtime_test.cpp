// The fake web view runtime on its own, driven as the shell drives the real one:
// found through the registry value the tests write, environment, controller,
// settings, document script, served page, the page's bridge call and its answer,
// the scripted page's events, and the misuse the fake must catch.
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <webview_abi.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "shell/win32/webview/loader.h"
#include "stand_in/runtime/com_object.h"
#include "support/fake_runtime_registration.h"

namespace {

using namespace qv::webview;

// A handler of the shell's side: the generated interface, Invoke a function.
template <class Interface, class... Args>
class Handler final : public qv::fake_runtime::Object<Interface> {
 public:
  // The function lives as long as the handler object does, so what it captures by reference must
  // still exist whenever the event is raised.
  explicit Handler(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
  // Args belong to the class and aren't deduced from the call. They have to spell the interface's
  // Invoke parameters exactly, or override doesn't compile.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  std::function<HRESULT(Args...)> body_;
};

// type_identity_t keeps body out of template deduction. Without it the compiler would try to match
// a lambda against std::function and fail; with it Args come from the explicit list alone and the
// lambda is simply converted.
template <class Interface, class... Args>
Interface* handler(std::type_identity_t<std::function<HRESULT(Args...)>> body) {
  return new Handler<Interface, Args...>(std::move(body));
}

// Takes over a string the runtime allocated: it is copied first and then freed, so the pointer is
// dead afterwards. Null gives an empty string, and CoTaskMemFree accepts null.
std::wstring take(LPWSTR text) {
  std::wstring out = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return out;
}

// With 0 as the unique number, GetTempFileNameW picks an unused name and also creates the empty
// file. Both files therefore exist from the start, and TearDown has to delete them.
std::wstring temp_file(const wchar_t* prefix) {
  wchar_t dir[MAX_PATH];
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, prefix, 0, path);
  return path;
}

// A test calls write_script if it needs one, then start, then set_up_shell; each builds on the one
// before. The raw COM pointers own one reference each, which TearDown gives back.
class FakeRuntime : public testing::Test {
 protected:
  void SetUp() override {
    // The paths go into the process environment before the runtime is looked up and started, so
    // they are in place whenever it reads them.
    log_ = temp_file(L"fwl");
    script_ = temp_file(L"fws");
    SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_LOG", log_.c_str());
    SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_SCRIPT", script_.c_str());
    // A failed ASSERT in SetUp skips the test's body but not TearDown, which is why TearDown tests
    // its pointers for null.
    ASSERT_TRUE(qv::test::register_fake_runtime());
    auto found = qv::shell::win32::find_runtime();
    ASSERT_TRUE(found) << found.error();
    runtime_ = found.value();
    // Kind and folder together show that the runtime found is the fake, and not a real one
    // installed on the machine.
    ASSERT_EQ(qv::shell::win32::RuntimeKind::Installed, runtime_.kind);
    ASSERT_EQ(qv::test::fake_runtime_folder(), runtime_.folder);
    // STATIC is a window class the system provides, so none has to be registered. Without
    // WS_VISIBLE the window isn't shown.
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The order matters: the controller is closed while its window still exists, then the
    // references go, and the window is destroyed last.
    if (controller_ != nullptr) {
      controller_->Close();
      controller_->Release();
    }
    if (web_view_ != nullptr) web_view_->Release();
    if (environment_ != nullptr) environment_->Release();
    if (window_ != nullptr) DestroyWindow(window_);
    qv::test::unregister_fake_runtime();
    // A null value removes the variable, so the next test doesn't inherit paths to deleted files.
    SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_SCRIPT", nullptr);
    SetEnvironmentVariableW(L"QV_FAKE_WEBVIEW_LOG", nullptr);
    DeleteFileW(log_.c_str());
    DeleteFileW(script_.c_str());
  }

  // Binary mode keeps each line break a single byte. The stream is a temporary and closes at the
  // end of the statement, so the text is in the file once this returns.
  void write_script(const std::string& text) {
    std::ofstream(std::filesystem::path(script_), std::ios::binary) << text;
  }

  // Runs the thread's message loop until done says so; a guard timer ends a test
  // whose awaited event never comes.
  bool pump_until(const std::function<bool()>& done) {
    // With no window the system chooses the timer's id and posts WM_TIMER to the thread's own
    // queue, where the loop below can recognise it. After 20 seconds it also wakes a GetMessageW
    // that would otherwise block for good.
    UINT_PTR guard = SetTimer(nullptr, 0, 20000, nullptr);
    bool ok = true;
    MSG msg;
    // The condition is tested before waiting, so one that already holds returns at once and
    // doesn't block on an empty queue.
    while (!done()) {
      // 0 means WM_QUIT and -1 an error; either way done() decides the result below.
      if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
      // Other timers on this thread pass through and are dispatched as usual.
      if (msg.message == WM_TIMER && msg.wParam == guard) {
        ok = false;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    KillTimer(nullptr, guard);
    return ok && done();
  }

  // Environment, controller on the window, and its web view.
  void start() {
    bool created = false;
    auto* done = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                         ICoreWebView2Environment*>([&](HRESULT hr, ICoreWebView2Environment* env) {
      EXPECT_EQ(S_OK, hr);
      // The pointer is lent for the length of the call, so AddRef is what lets the fixture keep
      // it.
      environment_ = env;
      env->AddRef();
      created = true;
      return S_OK;
    });
    // Through the program's own loader, which found the fake by its registration.
    auto started = qv::shell::win32::create_environment(runtime_, nullptr, nullptr, done);
    // Gives up the fixture's own reference before the ASSERT, so that it is also released when the
    // start has failed.
    done->Release();
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(pump_until([&] { return created; }));
    // The controller, too, arrives through a handler, hence the second pump; a non-null
    // controller_ is the sign that it ran.
    ASSERT_EQ(S_OK, environment_->CreateCoreWebView2Controller(
                        window_, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                         HRESULT, ICoreWebView2Controller*>(
                                     [&](HRESULT hr, ICoreWebView2Controller* controller) {
                                       EXPECT_EQ(S_OK, hr);
                                       controller_ = controller;
                                       controller->AddRef();
                                       return S_OK;
                                     })));
    ASSERT_TRUE(pump_until([&] { return controller_ != nullptr; }));
    // The reference that comes back is the fixture's own and is released in TearDown.
    ASSERT_EQ(S_OK, controller_->get_CoreWebView2(&web_view_));
  }

  // The shell's set-up: settings, the bridge's document script, the local pages
  // served from memory, the bridge's answer to every call.
  void set_up_shell() {
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(S_OK, web_view_->get_Settings(&settings));
    EXPECT_EQ(S_OK, settings->put_AreDevToolsEnabled(FALSE));
    EXPECT_EQ(S_OK, settings->put_IsStatusBarEnabled(FALSE));
    settings->Release();
    bool added = false;
    ASSERT_EQ(S_OK, web_view_->AddScriptToExecuteOnDocumentCreated(
                        L"window.relay = true;",
                        handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                HRESULT, LPCWSTR>([&](HRESULT hr, LPCWSTR) {
                          EXPECT_EQ(S_OK, hr);
                          added = true;
                          return S_OK;
                        })));
    // Waits until the script is in. A test that navigated earlier would have a failure recorded
    // against it.
    ASSERT_TRUE(pump_until([&] { return added; }));
    ASSERT_EQ(S_OK, web_view_->AddWebResourceRequestedFilter(
                        L"qorva://localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
    // One variable serves all three registrations and is overwritten each time. That is enough
    // here, because the tests don't remove a handler.
    EventRegistrationToken token{};
    ASSERT_EQ(S_OK,
              web_view_->add_WebResourceRequested(
                  handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                          ICoreWebView2WebResourceRequestedEventArgs*>(
                      [](ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) {
                        // The environment as the shell reaches it, from the web view.
                        ICoreWebView2_2* second = nullptr;
                        ICoreWebView2Environment* environment = nullptr;
                        EXPECT_EQ(S_OK, sender->QueryInterface(IID_ICoreWebView2_2,
                                                               reinterpret_cast<void**>(&second)));
                        // ASSERT can't be used in a lambda that returns a value, so the null case
                        // leaves by hand after the EXPECT has reported it.
                        if (second == nullptr) return E_NOINTERFACE;
                        second->get_Environment(&environment);
                        second->Release();
                        // The array has 32 bytes with its closing zero, and sizeof page - 1 passes
                        // 31. That is the byte count the first test looks for in the log.
                        static const char page[] = "<!doctype html><title>x</title>";
                        IStream* body =
                            SHCreateMemStream(reinterpret_cast<const BYTE*>(page), sizeof page - 1);
                        ICoreWebView2WebResourceResponse* response = nullptr;
                        environment->CreateWebResourceResponse(
                            body, 200, L"OK", L"Content-Type: text/html; charset=utf-8", &response);
                        body->Release();
                        environment->Release();
                        // The event arguments get the response before the handler drops its own
                        // reference; the other way round it could be gone already.
                        args->put_Response(response);
                        response->Release();
                        return S_OK;
                      }),
                  &token));
    ASSERT_EQ(
        S_OK,
        web_view_->add_WebMessageReceived(
            handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebMessageReceivedEventArgs*>(
                [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                  LPWSTR source = nullptr;
                  LPWSTR text = nullptr;
                  args->get_Source(&source);
                  args->TryGetWebMessageAsString(&text);
                  // Joins the two with a space, so one comparison in a test covers both. take also
                  // frees the strings.
                  messages_.push_back(take(source) + L" " + take(text));
                  // A fixed answer, which the first test looks for word for word in the log.
                  sender->PostWebMessageAsString(L"{\"id\":1,\"ok\":true}");
                  return S_OK;
                }),
            &token));
    ASSERT_EQ(S_OK,
              web_view_->add_NavigationCompleted(
                  handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                          ICoreWebView2NavigationCompletedEventArgs*>(
                      [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                        BOOL ok = FALSE;
                        args->get_IsSuccess(&ok);
                        // BOOL is an int in which any non-zero value means true, hence the
                        // comparison with FALSE. The list gets one entry per finished navigation,
                        // in order.
                        completed_.push_back(ok != FALSE);
                        return S_OK;
                      }),
                  &token));
  }

  // Reads the file afresh on each call, so it shows what has been recorded up to now. A file that
  // can't be opened gives an empty list.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::ifstream file{std::filesystem::path(log_)};
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  // Matches part of a line, so a test can name a whole record or just its beginning.
  bool logged(const std::string& part) const {
    for (auto& line : log_lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> failures() const {
    std::vector<std::string> out;
    for (auto& line : log_lines()) {
      // rfind from position 0 tries the start of the line and no other place, so a record that
      // merely contains this text further on isn't counted.
      if (line.rfind("{\"failure\":", 0) == 0) out.push_back(line);
    }
    return out;
  }

  std::wstring log_;
  std::wstring script_;
  qv::shell::win32::Runtime runtime_;
  HWND window_ = nullptr;
  ICoreWebView2Environment* environment_ = nullptr;
  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* web_view_ = nullptr;
  std::vector<std::wstring> messages_;
  std::vector<bool> completed_;
};

// The plain path from start to finish: two document scripts, one page served from memory, one call
// from it and one answer.
TEST_F(FakeRuntime, ServesTheAppPageAndRelaysItsBridgeCall) {
  start();
  set_up_shell();
  // Navigating from the last script's completion handler is in order.
  auto* added =
      handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
          [this](HRESULT, LPCWSTR) {
            return web_view_->Navigate(L"qorva://localhost/index.html");
          });
  ASSERT_EQ(S_OK, web_view_->AddScriptToExecuteOnDocumentCreated(L"window.more = true;", added));
  added->Release();
  ASSERT_TRUE(pump_until([&] { return !messages_.empty(); }));

  EXPECT_EQ(std::vector<bool>{true}, completed_);
  // The source, a space, then the message itself: the page's address on its first line and the
  // call on its second.
  EXPECT_EQ(
      L"qorva://localhost/index.html qorva://localhost/index.html\n"
      L"{\"id\":1,\"cmd\":\"qv_app_info\",\"args\":{}}",
      messages_[0]);
  EXPECT_TRUE(logged(R"({"event":"WebResourceResponse","uri":"qorva://localhost/index.html",)"
                     R"("status":200,"content_type":"text/html; charset=utf-8","bytes":31})"));
  // One script comes from set_up_shell and one from this test, which makes 2.
  EXPECT_TRUE(
      logged(R"({"event":"DocumentCreated","uri":"qorva://localhost/index.html","scripts":2})"));
  EXPECT_TRUE(logged(R"({"call":"PostWebMessageAsString","message":"{\"id\":1,\"ok\":true}"})"));
  EXPECT_TRUE(logged(R"({"call":"Settings.put_AreDevToolsEnabled","value":false})"));
  EXPECT_TRUE(logged(R"("runtime_type":0)"));
  EXPECT_EQ(std::vector<std::string>{}, failures());
  std::printf("fake runtime: %zu lines recorded\n", log_lines().size());
}

TEST_F(FakeRuntime, PlaysThePageScript) {
  // Written before start(), so the steps are in the file however early the runtime reads it.
  write_script(
      "message https://elsewhere.example/ https://elsewhere.example/\n"
      "permission qorva://localhost/index.html microphone\n"
      "new-window https://elsewhere.example/pop\n"
      "navigate https://app.qorva.example/\n"
      "process-failed\n");
  start();
  set_up_shell();
  EventRegistrationToken token{};
  // The permission answered later, through its deferral, as a dialog would.
  ICoreWebView2Deferral* pending = nullptr;
  web_view_->add_PermissionRequested(
      handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2PermissionRequestedEventArgs*>(
          [&](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            // The state is set first and the deferral taken after, so the decision is already
            // there when the deferral completes.
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            return args->GetDeferral(&pending);
          }),
      &token);
  web_view_->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2NewWindowRequestedEventArgs*>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Handled without supplying a window, which the record shows as handled true and
            // new_window false.
            return args->put_Handled(TRUE);
          }),
      &token);
  bool failed = false;
  // process-failed is the script's last step, so its arrival tells that the steps before it have
  // been played.
  web_view_->add_ProcessFailed(handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                       ICoreWebView2ProcessFailedEventArgs*>(
                                   [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
                                     failed = true;
                                     return S_OK;
                                   }),
                               &token);
  ASSERT_EQ(S_OK, web_view_->Navigate(L"qorva://localhost/index.html"));
  ASSERT_TRUE(pump_until([&] { return pending != nullptr; }));
  EXPECT_FALSE(logged(R"({"event":"PermissionRequested")"));  // not before the answer
  // Complete is what lets the event finish; releasing the reference afterwards just ends its
  // ownership.
  pending->Complete();
  pending->Release();
  ASSERT_TRUE(pump_until([&] { return failed; }));

  // An ASSERT, since messages_[1] below needs both entries: the connection page's own call and the
  // script's message.
  ASSERT_EQ(2u, messages_.size());
  EXPECT_EQ(
      L"https://elsewhere.example/ https://elsewhere.example/\n"
      L"{\"id\":2,\"cmd\":\"qv_app_info\",\"args\":{}}",
      messages_[1]);
  // Kind 1 is the microphone and state 2 is DENY, the value the handler put before it took the
  // deferral.
  EXPECT_TRUE(logged(
      R"({"event":"PermissionRequested","uri":"qorva://localhost/index.html","kind":1,"state":2})"));
  EXPECT_TRUE(logged(
      R"({"event":"NewWindowRequested","uri":"https://elsewhere.example/pop","user":true,"handled":true,"new_window":false})"));
  EXPECT_TRUE(logged(
      R"({"event":"NavigationCompleted","uri":"https://app.qorva.example/","success":true,"status":0,"http":200})"));
  // One entry for the page navigated to here and one for the script's navigate step.
  EXPECT_EQ((std::vector<bool>{true, true}), completed_);
  EXPECT_EQ(std::vector<std::string>{}, failures());
}

// Each misuse of the engine, and the failure the fake records for it.
TEST_F(FakeRuntime, RecordsTheShellsMisuse) {
  start();
  set_up_shell();
  struct Case {
    const char* name;
    std::function<void()> misuse;
    std::string failure;
  };
  // Stands outside the table because the handler that sets it stays registered after its case has
  // run.
  bool loop_ran = false;
  EventRegistrationToken token{};
  // The order counts. The waits below expect 1 and then 2 finished navigations in all, and the
  // last case leaves a NavigationStarting handler behind that would disturb any case after it.
  const Case cases[] = {
      {"a call from another thread",
       [&] {
         // join() stops this thread's message loop, so the call has to be refused on the other
         // thread without waiting for this one. It also ensures hr is written before it is read.
         HRESULT hr = S_OK;
         std::thread([&] {
           ICoreWebView2Settings* settings = nullptr;
           hr = web_view_->get_Settings(&settings);
         }).join();
         EXPECT_EQ(RPC_E_WRONG_THREAD, hr);
       },
       R"({"failure":"call from another thread: get_Settings"})"},
      {"Navigate before the document script is in",
       [&] {
         // No messages are pumped between the two calls, so the script is still pending when
         // Navigate comes.
         web_view_->AddScriptToExecuteOnDocumentCreated(L"1", nullptr);
         web_view_->Navigate(L"https://app.qorva.example/");
         // Lets the navigation finish, so that nothing left over from it falls into the next
         // case's count.
         pump_until([&] { return completed_.size() == 1; });
       },
       R"({"failure":"Navigate before AddScriptToExecuteOnDocumentCreated completed"})"},
      {"a message loop inside a handler",
       [&] {
         web_view_->add_NavigationStarting(
             handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                     ICoreWebView2NavigationStartingEventArgs*>(
                 [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {
                   // PeekMessageW returns when the queue is empty, so the nested loop ends by
                   // itself. Dispatching from inside the handler is the misuse.
                   MSG msg;
                   while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
                   // Proves the handler ran; without it a missing failure record could also mean
                   // the event was not raised.
                   loop_ran = true;
                   return S_OK;
                 }),
             &token);
         web_view_->Navigate(L"https://app.qorva.example/");
         pump_until([&] { return completed_.size() == 2; });
         EXPECT_TRUE(loop_ran);
       },
       R"({"failure":"message loop nested in the NavigationStarting handler"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = failures().size();
    c.misuse();
    auto now = failures();
    // Exactly one new record: none would mean the misuse went unnoticed, two that it also set off
    // something else. Being an ASSERT, it also guards now.back() against an empty list.
    ASSERT_EQ(before + 1, now.size());
    EXPECT_EQ(c.failure, now.back());
  }
}

}  // namespace
