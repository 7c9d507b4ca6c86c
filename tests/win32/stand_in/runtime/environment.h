// The fake's environment: makes controllers for the shell's windows and the
// responses its resource handlers give.
#pragma once

#include <memory>

#include "com_object.h"
#include "controller.h"
#include "engine.h"
#include "event_args.h"

namespace qv::fake_runtime {

class Environment final : public Object<ICoreWebView2Environment> {
 public:
  explicit Environment(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (!engine_->enter("CreateCoreWebView2Controller")) return RPC_E_WRONG_THREAD;
    if (handler == nullptr) return E_POINTER;
    if (!IsWindow(parent)) {
      engine_->log().failure("CreateCoreWebView2Controller without a parent window");
      return E_INVALIDARG;
    }
    // The handler and this environment are held by references of their own, because the caller may
    // release both as soon as this method returns.
    auto done = Com<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    std::shared_ptr<Engine> engine = engine_;
    auto self = Com<ICoreWebView2Environment>::share(this);
    // Creation finishes from the message loop: the caller sees S_OK first, and the completed
    // handler runs only once the thread dispatches messages. Going through invoke puts that
    // handler under the nested-loop check too.
    engine_->post([engine, done = std::move(done), parent, self = std::move(self)] {
      auto controller = Com<Controller>::take(
          new Controller(engine, parent, Com<ICoreWebView2Environment>::share(self.get())));
      engine->invoke("CreateCoreWebView2ControllerCompleted",
                     [&] { done->Invoke(S_OK, controller.get()); });
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override {
    if (!engine_->enter("CreateWebResourceResponse", "\"status\":" + std::to_string(status))) {
      return RPC_E_WRONG_THREAD;
    }
    if (out == nullptr) return E_POINTER;
    // The new object goes to the caller without an AddRef, unlike the getters that hand out an
    // object they also keep.
    auto* response = new Response;
    response->content = Com<IStream>::share(content);
    response->status = status;
    response->reason = reason != nullptr ? reason : L"";
    // "Name: value" lines, CR LF between them.
    std::wstring all = headers != nullptr ? headers : L"";
    size_t start = 0;
    // For "A: b\r\nC:" the first line ends at 4, its colon is at 1 and its value starts at 3,
    // giving A with b. The next start is 6; no line break follows, so the line runs to the size,
    // 8, and C gets an empty value. Start then becomes 10, which ends the loop.
    while (start < all.size()) {
      size_t end = all.find(L"\r\n", start);
      if (end == std::wstring::npos) end = all.size();
      std::wstring line = all.substr(start, end - start);
      size_t colon = line.find(L':');
      // A line without a colon, such as an empty one, adds no header.
      if (colon != std::wstring::npos) {
        size_t value = line.find_first_not_of(L' ', colon + 1);
        response->headers->headers.emplace_back(
            line.substr(0, colon), value == std::wstring::npos ? L"" : line.substr(value));
      }
      start = end + 2;
    }
    *out = response;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override {
    if (!engine_->enter("get_BrowserVersionString")) return RPC_E_WRONG_THREAD;
    return co_string(L"143.0.3650.58", out);
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler* /*eventHandler*/,
      EventRegistrationToken* /*token*/) override {
    // Subscribing is refused, so no token is ever given out for the removal below to take back.
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  remove_NewBrowserVersionAvailable(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }

 private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace qv::fake_runtime
