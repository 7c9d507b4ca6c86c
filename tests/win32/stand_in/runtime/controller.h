// The fake's controller: the web view's place in the shell's window (bounds,
// visibility, zoom, background, rasterization scale, recorded) and the way to its
// web view.
#pragma once

#include <memory>
#include <vector>

#include "com_object.h"
#include "engine.h"
#include "event_args.h"
#include "web_view.h"

namespace qv::fake_runtime {

class Controller final
    : public Object<ICoreWebView2Controller3, ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  Controller(std::shared_ptr<Engine> engine, HWND parent, Com<ICoreWebView2Environment> environment)
      : engine_(std::move(engine)),
        parent_(parent),
        web_view_(Com<WebView>::take(new WebView(engine_, std::move(environment)))) {
    // Detecting, as the engine starts, it draws at its parent's monitor's scale.
    UINT dpi = parent_ != nullptr ? GetDpiForWindow(parent_) : 0;
    scale_ = dpi > 0 ? dpi / 96.0 : 1.0;
    web_view_->on_keys([this](std::vector<KeyStroke> strokes, Task then) {
      press(std::move(strokes), 0, std::move(then));
    });
  }
  ~Controller() override { web_view_->on_keys(nullptr); }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override {
    if (!engine_->enter("Controller.get_IsVisible")) return RPC_E_WRONG_THREAD;
    *out = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    if (!engine_->enter("Controller.put_IsVisible", value ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    visible_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override {
    if (!engine_->enter("Controller.get_Bounds")) return RPC_E_WRONG_THREAD;
    *out = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    if (!engine_->enter("Controller.put_Bounds", bounds_fields(value))) return RPC_E_WRONG_THREAD;
    bounds_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* out) override {
    if (!engine_->enter("Controller.get_ZoomFactor")) return RPC_E_WRONG_THREAD;
    *out = zoom_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override {
    if (!engine_->enter("Controller.put_ZoomFactor", "\"value\":" + std::to_string(value))) {
      return RPC_E_WRONG_THREAD;
    }
    zoom_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
    if (!engine_->enter("Controller.SetBoundsAndZoomFactor", bounds_fields(bounds))) {
      return RPC_E_WRONG_THREAD;
    }
    bounds_ = bounds;
    zoom_ = zoom;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* out) override {
    if (!engine_->enter("Controller.get_ParentWindow")) return RPC_E_WRONG_THREAD;
    *out = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override {
    if (!engine_->enter("Controller.put_ParentWindow")) return RPC_E_WRONG_THREAD;
    parent_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    return engine_->enter("Controller.NotifyParentWindowPositionChanged") ? S_OK
                                                                          : RPC_E_WRONG_THREAD;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    if (!engine_->enter("Controller.Close")) return RPC_E_WRONG_THREAD;
    web_view_->close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (!engine_->enter("Controller.get_CoreWebView2")) return RPC_E_WRONG_THREAD;
    web_view_->AddRef();
    *out = web_view_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* /*eventHandler*/,
                        EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    return engine_->enter("Controller.MoveFocus", "\"reason\":" + std::to_string(reason))
               ? S_OK
               : RPC_E_WRONG_THREAD;
  }
  HRESULT STDMETHODCALLTYPE
  add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* /*eventHandler*/,
                         EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* /*eventHandler*/,
                                         EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* /*eventHandler*/,
                                          EventRegistrationToken* /*token*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken /*token*/) override {
    return E_NOTIMPL;
  }
  // Raised for the page script's key steps (see press).
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override {
    if (!engine_->enter("Controller.add_AcceleratorKeyPressed")) return RPC_E_WRONG_THREAD;
    return accelerator_keys_.add(handler, token, next_token_);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    if (!engine_->enter("Controller.remove_AcceleratorKeyPressed")) return RPC_E_WRONG_THREAD;
    return accelerator_keys_.remove(token);
  }

  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* out) override {
    if (!engine_->enter("Controller.get_DefaultBackgroundColor")) return RPC_E_WRONG_THREAD;
    *out = background_;
    return S_OK;
  }
  // Only opaque or fully transparent colours are taken.
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    if (!engine_->enter("Controller.put_DefaultBackgroundColor",
                        "\"alpha\":" + std::to_string(value.A))) {
      return RPC_E_WRONG_THREAD;
    }
    if (value.A != 0 && value.A != 255) return E_INVALIDARG;
    background_ = value;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* out) override {
    if (!engine_->enter("Controller.get_RasterizationScale")) return RPC_E_WRONG_THREAD;
    *out = scale_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double value) override {
    if (!engine_->enter("Controller.put_RasterizationScale",
                        "\"value\":" + std::to_string(value) +
                            ",\"detecting\":" + (detect_scale_ ? "true" : "false"))) {
      return RPC_E_WRONG_THREAD;
    }
    if (!(value > 0)) return E_INVALIDARG;
    scale_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* out) override {
    if (!engine_->enter("Controller.get_ShouldDetectMonitorScaleChanges")) {
      return RPC_E_WRONG_THREAD;
    }
    *out = detect_scale_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) override {
    if (!engine_->enter("Controller.put_ShouldDetectMonitorScaleChanges",
                        value ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    detect_scale_ = value;
    return S_OK;
  }
  // Kept, never raised: the fake sees no monitor change.
  HRESULT STDMETHODCALLTYPE
  add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler* handler,
                                EventRegistrationToken* token) override {
    if (!engine_->enter("Controller.add_RasterizationScaleChanged")) return RPC_E_WRONG_THREAD;
    return scale_changes_.add(handler, token, next_token_);
  }
  HRESULT STDMETHODCALLTYPE
  remove_RasterizationScaleChanged(EventRegistrationToken token) override {
    if (!engine_->enter("Controller.remove_RasterizationScaleChanged")) return RPC_E_WRONG_THREAD;
    return scale_changes_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* out) override {
    if (!engine_->enter("Controller.get_BoundsMode")) return RPC_E_WRONG_THREAD;
    *out = bounds_mode_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE value) override {
    if (!engine_->enter("Controller.put_BoundsMode", "\"value\":" + std::to_string(value))) {
      return RPC_E_WRONG_THREAD;
    }
    bounds_mode_ = value;
    return S_OK;
  }

 private:
  // One key message a time, each from its own turn of the message loop as input
  // comes: the thread's keyboard state first shows the key's new state, as it does
  // while the window takes keyboard input, so the handler may ask GetKeyState.
  void press(std::vector<KeyStroke> strokes, size_t at, Task then) {
    if (at == strokes.size()) {
      then();
      return;
    }
    const KeyStroke& k = strokes[at];
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[k.virtual_key] = k.up ? 0 : 0x80;
    if (k.virtual_key == VK_CONTROL) keys[VK_LCONTROL] = keys[VK_CONTROL];
    if (k.virtual_key == VK_SHIFT) keys[VK_LSHIFT] = keys[VK_SHIFT];
    SetKeyboardState(keys);
    auto args = Com<AcceleratorKeyArgs>::take(new AcceleratorKeyArgs);
    args->kind = k.up ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    args->virtual_key = k.virtual_key;
    args->status.RepeatCount = 1;
    args->status.ScanCode = MapVirtualKeyW(k.virtual_key, MAPVK_VK_TO_VSC);
    args->status.WasKeyDown = k.up ? TRUE : FALSE;
    args->status.IsKeyReleased = k.up ? TRUE : FALSE;
    for (auto& handler : accelerator_keys_.all()) {
      engine_->invoke("AcceleratorKeyPressed", [&] { handler->Invoke(this, args.get()); });
    }
    engine_->log().write("event", "AcceleratorKeyPressed",
                         "\"key\":" + std::to_string(k.virtual_key) +
                             ",\"kind\":" + std::to_string(args->kind) +
                             ",\"handled\":" + (args->handled ? "true" : "false"));
    engine_->post([self = Com<Controller>::share(this), strokes = std::move(strokes), at,
                   then = std::move(then)]() mutable {
      self->press(std::move(strokes), at + 1, std::move(then));
    });
  }

  static std::string bounds_fields(const RECT& r) {
    return "\"bounds\":[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
  }

  std::shared_ptr<Engine> engine_;
  HWND parent_;
  Com<WebView> web_view_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  double zoom_ = 1.0;
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  double scale_ = 1.0;
  BOOL detect_scale_ = TRUE;
  COREWEBVIEW2_BOUNDS_MODE bounds_mode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  Handlers<ICoreWebView2RasterizationScaleChangedEventHandler> scale_changes_;
  Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_keys_;
  INT64 next_token_ = 0;
};

}  // namespace qv::fake_runtime
