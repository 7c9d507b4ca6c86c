// The web view's settings: every switch of the first settings interface, each
// recorded when the shell sets it. All start on, as the real engine's do.
#pragma once

#include <memory>

#include "com_object.h"
#include "engine.h"

namespace qv::fake_runtime {

// Holds the switches for one WebView, which creates the object and hands it out through
// get_Settings. Each getter and setter first passes Engine::enter, and only then touches the
// value. Two switches change how the fake behaves: WebView drops the page's messages when scripts
// or web messages are off. The other values are kept just to be read back.
class Settings final : public Object<qv::webview::ICoreWebView2Settings> {
 public:
  // Shares the engine with the web view, so the engine lives as long as a caller holds on to the
  // settings.
  explicit Settings(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

  // Asked by WebView before it delivers a message, directly and without enter(), so the check
  // leaves no record of a call by the program.
  bool web_messages_enabled() const { return is_web_message_enabled_ != FALSE; }
  // Messages depend on this too, as a page without scripts could not send any: either switch off
  // makes WebView log WebMessageDropped in place of calling the handlers.
  bool scripts_enabled() const { return is_script_enabled_ != FALSE; }

  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) override {
    // When enter() refuses the call, the out parameter is not written. The same holds for the
    // getters below.
    if (!engine_->enter("Settings.get_IsScriptEnabled")) return RPC_E_WRONG_THREAD;
    *isScriptEnabled = is_script_enabled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) override {
    // The log gets true or false, while the field keeps the BOOL as given: a 2 is logged as true
    // and read back as 2. A refused call returns before the assignment, so the old value stands.
    if (!engine_->enter("Settings.put_IsScriptEnabled",
                        isScriptEnabled ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    // Takes effect with the next message, since WebView reads the switch each time and keeps no
    // copy.
    is_script_enabled_ = isScriptEnabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) override {
    if (!engine_->enter("Settings.get_IsWebMessageEnabled")) return RPC_E_WRONG_THREAD;
    *isWebMessageEnabled = is_web_message_enabled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) override {
    // The new value is part of the record, so a test can tell from the log what the shell chose
    // and not only that it called.
    if (!engine_->enter("Settings.put_IsWebMessageEnabled",
                        isWebMessageEnabled ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    // Turning this off stops both the page's automatic qv_app_info call and the calls of the page
    // script.
    is_web_message_enabled_ = isWebMessageEnabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) override {
    if (!engine_->enter("Settings.get_AreDefaultScriptDialogsEnabled")) return RPC_E_WRONG_THREAD;
    *areDefaultScriptDialogsEnabled = are_default_script_dialogs_enabled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) override {
    // The name given to enter() is what the log shows, so a renamed or copied setter needs its
    // string changed as well.
    if (!engine_->enter("Settings.put_AreDefaultScriptDialogsEnabled",
                        areDefaultScriptDialogsEnabled ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    are_default_script_dialogs_enabled_ = areDefaultScriptDialogsEnabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) override {
    if (!engine_->enter("Settings.get_IsStatusBarEnabled")) return RPC_E_WRONG_THREAD;
    *isStatusBarEnabled = is_status_bar_enabled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) override {
    if (!engine_->enter("Settings.put_IsStatusBarEnabled",
                        isStatusBarEnabled ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    is_status_bar_enabled_ = isStatusBarEnabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) override {
    if (!engine_->enter("Settings.get_AreDevToolsEnabled")) return RPC_E_WRONG_THREAD;
    *areDevToolsEnabled = are_dev_tools_enabled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) override {
    // Recorded and stored; no developer tools are opened or blocked by it.
    if (!engine_->enter("Settings.put_AreDevToolsEnabled",
                        areDevToolsEnabled ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    are_dev_tools_enabled_ = areDevToolsEnabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) override {
    if (!engine_->enter("Settings.get_AreDefaultContextMenusEnabled")) return RPC_E_WRONG_THREAD;
    *enabled = are_default_context_menus_enabled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override {
    // Independent of the ContextMenuRequested event, whose handlers WebView registers whatever
    // this value is.
    if (!engine_->enter("Settings.put_AreDefaultContextMenusEnabled",
                        enabled ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    are_default_context_menus_enabled_ = enabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) override {
    if (!engine_->enter("Settings.get_AreHostObjectsAllowed")) return RPC_E_WRONG_THREAD;
    *allowed = are_host_objects_allowed_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) override {
    // WebView does not consult this value; a test can check it through the record or the getter.
    if (!engine_->enter("Settings.put_AreHostObjectsAllowed",
                        allowed ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    are_host_objects_allowed_ = allowed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) override {
    if (!engine_->enter("Settings.get_IsZoomControlEnabled")) return RPC_E_WRONG_THREAD;
    *enabled = is_zoom_control_enabled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) override {
    // Does not affect the page script's key step, which sends its key strokes without looking at
    // the settings.
    if (!engine_->enter("Settings.put_IsZoomControlEnabled",
                        enabled ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    is_zoom_control_enabled_ = enabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) override {
    if (!engine_->enter("Settings.get_IsBuiltInErrorPageEnabled")) return RPC_E_WRONG_THREAD;
    *enabled = is_built_in_error_page_enabled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) override {
    // A failed navigation is reported through NavigationCompleted in the same way with this on or
    // off.
    if (!engine_->enter("Settings.put_IsBuiltInErrorPageEnabled",
                        enabled ? "\"value\":true" : "\"value\":false")) {
      return RPC_E_WRONG_THREAD;
    }
    is_built_in_error_page_enabled_ = enabled;
    return S_OK;
  }

 private:
  // Needed by every accessor for the thread check and the record, so it must not be null.
  std::shared_ptr<Engine> engine_;
  // Together with the next field, this decides whether messages pass; both start on, so a shell
  // that sets neither still receives them.
  BOOL is_script_enabled_ = TRUE;
  BOOL is_web_message_enabled_ = TRUE;
  // From here down the fields have no reader but their own getters.
  BOOL are_default_script_dialogs_enabled_ = TRUE;
  BOOL is_status_bar_enabled_ = TRUE;
  BOOL are_dev_tools_enabled_ = TRUE;
  BOOL are_default_context_menus_enabled_ = TRUE;
  BOOL are_host_objects_allowed_ = TRUE;
  BOOL is_zoom_control_enabled_ = TRUE;
  BOOL is_built_in_error_page_enabled_ = TRUE;
};

}  // namespace qv::fake_runtime
