// The engine's callbacks as COM objects of ours: one template for any handler
// interface (one Invoke after IUnknown) that runs a lambda guarded as Invoke.
#pragma once

#include <objbase.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "shell/guarded.h"
#include "shell/win32/os/com.h"
#include "shell/win32/os/com_object.h"
#include "webview_abi.h"

namespace qv::shell::win32 {

template <class I, class... Args>
std::tuple<Args...> invoke_args(HRESULT (STDMETHODCALLTYPE I::*)(Args...));

template <class I, class Fn, class Args>
class Handler;

template <class I, class Fn, class... Args>
class Handler<I, Fn, std::tuple<Args...>> final : public ComObject<I> {
 public:
  Handler(const char* where, Fn fn) : where_(where), fn_(std::move(fn)) {}

  // What the lambda throws is reported and fails the call; one that returns
  // nothing succeeds.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    return guarded(where_, static_cast<HRESULT>(E_FAIL), [&]() -> HRESULT {
      if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Args...>>) {
        fn_(args...);
        return S_OK;
      } else {
        return fn_(args...);
      }
    });
  }

 private:
  ~Handler() = default;

  const char* where_;
  Fn fn_;
};

// A new handler of interface I that runs fn; `where` names it in failure reports.
template <class I, class Fn>
Com<I> make_handler(const char* where, Fn fn) {
  using Args = decltype(invoke_args(&I::Invoke));
  return Com<I>::take(new Handler<I, Fn, Args>(where, std::move(fn)));
}

// The interface T of p, or none.
template <class T, class U>
Com<T> query(U* p) {
  Com<T> out;
  if (p != nullptr) {
    p->QueryInterface(webview::iid_of<T>(), reinterpret_cast<void**>(out.put()));
  }
  return out;
}

}  // namespace qv::shell::win32
