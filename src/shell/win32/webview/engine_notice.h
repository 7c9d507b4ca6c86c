// What a window shows in place of its page once the engine has stopped trying: a
// short notice in the window's client area and a button to try again. Native, since
// there is no engine left to draw a page.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/result.h"

namespace qv::shell::win32 {

class EngineNotice {
 public:
  // retry runs, from the UI thread's loop, when the button is pressed.
  static Result<std::unique_ptr<EngineNotice>> create(HWND parent, const std::wstring& title,
                                                      const std::wstring& detail,
                                                      std::function<void()> retry);
  ~EngineNotice();
  EngineNotice(const EngineNotice&) = delete;
  EngineNotice& operator=(const EngineNotice&) = delete;

  // Fills the parent's client area.
  void fit();

 private:
  EngineNotice() = default;
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  HWND title_ = nullptr;
  HWND detail_ = nullptr;
  HWND button_ = nullptr;
  HFONT title_font_ = nullptr;
  HFONT font_ = nullptr;
  std::function<void()> retry_;
};

}  // namespace qv::shell::win32
