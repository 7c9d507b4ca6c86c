// Reference counting and QueryInterface for COM objects of ours (the program's and
// the stand-in runtime's of the tests), written once.
#pragma once

#include <objbase.h>

#include <atomic>
#include <type_traits>

#include "webview_abi.h"

namespace qv::shell::win32 {

namespace com_object_parts {

// Holds the place of an interface that the main one already derives from.
template <class I>
struct Inherited {};

template <class Main, class I>
using BaseFor = std::conditional_t<std::is_base_of_v<I, Main>, Inherited<I>, I>;

}  // namespace com_object_parts

// An object of interface Main that QueryInterface also gives as each of Others: an
// interface of its own (derived from here) or one Main derives from (given through
// Main, as ICoreWebView2 of an ICoreWebView2_2). It starts with the creator's
// reference; the last Release deletes it.
template <class Main, class... Others>
class ComObject : public Main, public com_object_parts::BaseFor<Main, Others>... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, webview::iid_of<Main>())) {
      *out = static_cast<Main*>(this);
    } else {
      ((*out == nullptr && IsEqualIID(iid, webview::iid_of<Others>())
            ? (void)(*out = static_cast<Others*>(this))
            : (void)0),
       ...);
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace qv::shell::win32
