/*
 * Carries out window operations on a plain state struct. Each one passes through act(), which logs
 * it and then looks for an injected failure; the method updates state only on success. The queries
 * in the class consult the same failures without logging. Nothing here checks state.closed, so a
 * closed window still accepts operations.
 */
#include "support/fake_window.h"

#include <sstream>

namespace qv::test {
namespace {

const char* flag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

Result<void> FakeWindow::act(WindowOp op, std::string entry) {
  calls.push_back(std::move(entry));
  // The failure is looked up, not consumed, so it repeats until succeed() removes it. The qv::
  // prefix is needed because the member fail() hides the namespace function.
  if (auto it = failures_.find(op); it != failures_.end()) return qv::fail(it->second);
  return {};
}

Result<void> FakeWindow::show() {
  auto r = act(WindowOp::show, "show");
  if (r) state.visible = true;
  return r;
}

Result<void> FakeWindow::hide() {
  auto r = act(WindowOp::hide, "hide");
  if (r) state.visible = false;
  return r;
}

Result<void> FakeWindow::unminimize() {
  auto r = act(WindowOp::unminimize, "unminimize");
  if (r) state.minimized = false;
  return r;
}

Result<void> FakeWindow::minimize() {
  auto r = act(WindowOp::minimize, "minimize");
  if (r) {
    // A minimized window still counts as visible, even if it was hidden before, but loses focus.
    // unminimize() does not give the focus back.
    state.minimized = true;
    state.visible = true;
    state.focused = false;
  }
  return r;
}

Result<void> FakeWindow::focus() {
  auto r = act(WindowOp::focus, "focus");
  if (r) state.focused = true;
  return r;
}

Result<void> FakeWindow::close() {
  auto r = act(WindowOp::close, "close");
  if (r) state.closed = true;
  return r;
}

Result<void> FakeWindow::destroy() {
  auto r = act(WindowOp::destroy, "destroy");
  if (r) state.closed = true;
  return r;
}

Result<void> FakeWindow::request_attention() {
  auto r = act(WindowOp::request_attention, "request_attention");
  if (r) ++state.attention_requests;
  return r;
}

Result<void> FakeWindow::set_outer_position(std::int64_t x, std::int64_t y) {
  auto r = act(WindowOp::set_outer_position,
               "set_outer_position(" + std::to_string(x) + "," + std::to_string(y) + ")");
  if (r) {
    state.outer.x = x;
    state.outer.y = y;
  }
  return r;
}

Result<void> FakeWindow::set_inner_size(std::int64_t width, std::int64_t height) {
  auto r = act(WindowOp::set_inner_size,
               "set_inner_size(" + std::to_string(width) + "," + std::to_string(height) + ")");
  if (r) {
    state.inner.width = width;
    state.inner.height = height;
  }
  return r;
}

Result<void> FakeWindow::set_maximized(bool maximized) {
  // The std::string is needed because two C strings cannot be joined with +.
  auto r = act(WindowOp::set_maximized, std::string("set_maximized(") + flag(maximized) + ")");
  if (r) state.maximized = maximized;
  return r;
}

Result<void> FakeWindow::set_decorated(bool decorated) {
  auto r = act(WindowOp::set_decorated, std::string("set_decorated(") + flag(decorated) + ")");
  if (r) state.decorated = decorated;
  return r;
}

Result<void> FakeWindow::set_fullscreen(bool fullscreen) {
  auto r = act(WindowOp::set_fullscreen, std::string("set_fullscreen(") + flag(fullscreen) + ")");
  if (r) state.fullscreen = fullscreen;
  return r;
}

Result<void> FakeWindow::set_zoom(double level) {
  // A stream keeps the entry short: 1.25 is logged as set_zoom(1.25), where std::to_string would
  // write 1.250000.
  std::ostringstream text;
  text << "set_zoom(" << level << ")";
  auto r = act(WindowOp::set_zoom, text.str());
  if (r) state.zoom = level;
  return r;
}

Result<void> FakeWindow::evaluate_script(const std::string& script, shell::ScriptDone done) {
  auto r = act(WindowOp::evaluate_script, "evaluate_script");
  // On failure the script is not stored and done is not called, so the caller learns of it from
  // the return value alone.
  if (!r) return r;
  scripts.push_back(script);
  // The callback runs before this method returns. script_reply may hold an error while the call
  // itself succeeds, which models a script that was accepted but failed.
  if (done) done(script_reply);
  return r;
}

}  // namespace qv::test
