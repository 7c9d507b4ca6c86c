// A native window with one web view. Every operation runs on the UI thread.
// Implemented by gtk/webview/web_window.cpp and win32/webview/web_window*.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/geometry.h"
#include "shell/image.h"
#include "shell/keystroke.h"
#include "shell/result.h"

namespace qv::shell {

// For a page that failed to load in a window's main frame (the server gone, a
// proxy's error, a TLS failure), given its address and the address shown until
// then: the address to load instead of the engine's error page, or none for that.
using LoadFailureFn =
    std::function<std::optional<std::string>(const std::string& failed, const std::string& shown)>;

struct WindowOptions {
  std::string label;
  std::string url;  // start page
  std::string title;
  int width = 800;  // inner size, device-independent pixels
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool centered = false;
  std::optional<Point> position;  // outer top-left, device-independent pixels
  bool visible = true;
  bool decorated = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool transparent = false;
  bool shadow = true;
  bool focus_on_show = true;     // false: shown without taking the focus
  bool restore_geometry = true;  // let the window-state store apply a stored record
  bool lightweight = false;      // a small view: software rendering, no GPU compositing
  bool text_scaled = true;       // false: the page keeps its CSS sizes at any text size
  std::vector<Image> icons;      // at several sizes; none: the default window icon
  std::string page_script;       // top-level document, every load, before the page's scripts
  std::string related_to;        // label of a window whose web process this one shares

  // None: the engine's error page.
  LoadFailureFn on_load_failure;
};

using ScriptDone = std::function<void(Result<std::string>)>;  // JSON text of the value

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> unminimize() = 0;
  // To the taskbar; a hidden window is shown there, minimised, without the focus.
  virtual Result<void> minimize() = 0;
  virtual Result<void> focus() = 0;
  virtual Result<void> close() = 0;    // asks, as the title bar's button does
  virtual Result<void> destroy() = 0;  // closes at once, without a close request
  virtual Result<void> request_attention() = 0;

  virtual Result<bool> is_visible() = 0;  // minimised counts as shown
  virtual Result<bool> is_focused() = 0;  // active window of the desktop
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_decorated() = 0;
  virtual Result<bool> is_fullscreen() = 0;

  // Geometry in physical pixels: inner size, outer top-left position.
  virtual Result<Rect> inner_size() = 0;
  virtual Result<Rect> outer_position() = 0;
  virtual Result<void> set_outer_position(std::int64_t x, std::int64_t y) = 0;
  virtual Result<void> set_inner_size(std::int64_t width, std::int64_t height) = 0;
  virtual Result<void> set_maximized(bool maximized) = 0;
  virtual Result<void> set_decorated(bool decorated) = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual double scale_factor() = 0;

  // The top-level document's current address ("" before the first load).
  virtual std::string url() = 0;
  // Until the start page has loaded for the first time, scripts wait for it, in order.
  virtual Result<void> evaluate_script(const std::string& script, ScriptDone done = {}) = 0;

  // The page's zoom level (1.0: as designed); it stays across loads.
  virtual double zoom() = 0;
  virtual Result<void> set_zoom(double level) = 0;
};

enum class WindowEventKind {
  CloseRequested,
  Destroyed,
  Moved,
  Resized,
  FocusChanged,
  PageLoaded,
  UnhandledKey,  // a key press the page did not use
};

struct WindowEvent {
  WindowEventKind kind;
  Window& window;
  // For CloseRequested: set to keep the window open.
  bool close_prevented = false;
  void prevent_close() { close_prevented = true; }
  // For UnhandledKey: the key, and whether the program took it (then it goes no further).
  const Keystroke* key = nullptr;
  bool key_taken = false;
  void take_key() { key_taken = true; }
};

}  // namespace qv::shell
