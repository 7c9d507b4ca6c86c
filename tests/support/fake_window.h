// A scriptable Window for unit tests: plain state, per-operation failures and a
// log of the operations that act on the window, in call order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "shell/window.h"

namespace qv::test {

enum class WindowOp {
  show,
  hide,
  unminimize,
  minimize,
  focus,
  close,
  destroy,
  request_attention,
  is_visible,
  is_focused,
  is_minimized,
  is_maximized,
  is_decorated,
  is_fullscreen,
  inner_size,
  outer_position,
  set_outer_position,
  set_inner_size,
  set_maximized,
  set_decorated,
  set_fullscreen,
  evaluate_script,
  set_zoom,
};

struct FakeWindowState {
  bool visible = true;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
  bool closed = false;
  int attention_requests = 0;
  shell::Rect inner{0, 0, 800, 600};  // width and height used
  shell::Rect outer{0, 0, 0, 0};      // x and y used
  double scale = 1.0;
  double zoom = 1.0;
  std::string url;
};

// Not thread-safe: drive it from one thread, as the shell does with real windows.
class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  FakeWindowState state;

  // Operations that act on the window (not the queries), e.g. "show",
  // "set_outer_position(10,-20)", "set_maximized(true)". A failing operation is
  // logged too: it was attempted.
  std::vector<std::string> calls;
  // Scripts passed to evaluate_script, in order.
  std::vector<std::string> scripts;
  // What evaluate_script hands to its callback (synchronously).
  Result<std::string> script_reply = std::string("null");

  // Makes op fail with text until succeed(op).
  void fail(WindowOp op, std::string text = "fallo simulado") { failures_[op] = std::move(text); }
  void succeed(WindowOp op) { failures_.erase(op); }

  const std::string& label() const override { return label_; }

  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> minimize() override;
  Result<void> focus() override;
  Result<void> close() override;
  Result<void> destroy() override;
  Result<void> request_attention() override;

  Result<bool> is_visible() override { return query(WindowOp::is_visible, state.visible); }
  Result<bool> is_focused() override { return query(WindowOp::is_focused, state.focused); }
  Result<bool> is_minimized() override { return query(WindowOp::is_minimized, state.minimized); }
  Result<bool> is_maximized() override { return query(WindowOp::is_maximized, state.maximized); }
  Result<bool> is_decorated() override { return query(WindowOp::is_decorated, state.decorated); }
  Result<bool> is_fullscreen() override { return query(WindowOp::is_fullscreen, state.fullscreen); }
  Result<shell::Rect> inner_size() override { return query(WindowOp::inner_size, state.inner); }
  Result<shell::Rect> outer_position() override {
    return query(WindowOp::outer_position, state.outer);
  }

  Result<void> set_outer_position(std::int64_t x, std::int64_t y) override;
  Result<void> set_inner_size(std::int64_t width, std::int64_t height) override;
  Result<void> set_maximized(bool maximized) override;
  Result<void> set_decorated(bool decorated) override;
  Result<void> set_fullscreen(bool fullscreen) override;
  double scale_factor() override { return state.scale; }

  std::string url() override { return state.url; }
  Result<void> evaluate_script(const std::string& script, shell::ScriptDone done = {}) override;
  double zoom() override { return state.zoom; }
  Result<void> set_zoom(double level) override;

 private:
  template <class T>
  Result<T> query(WindowOp op, const T& value) const {
    if (auto it = failures_.find(op); it != failures_.end()) return qv::fail(it->second);
    return value;
  }
  // Logs the call and returns the injected failure, if any.
  Result<void> act(WindowOp op, std::string entry);

  std::string label_;
  std::map<WindowOp, std::string> failures_;
};

}  // namespace qv::test
