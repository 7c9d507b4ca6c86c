// The notification area as the program reaches it: a window of the system tray's
// class, made by the test before the program starts. Shell_NotifyIconW finds the
// newest such window and hands it, by WM_COPYDATA, the icon's data as the program
// gave it; this keeps every such message in order of arrival.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// One Shell_NotifyIconW call as it reached the tray.
struct TrayMessage {
  DWORD action = 0;  // NIM_ADD, NIM_MODIFY, ...
  DWORD flags = 0;   // NIF_*: which of the fields below the call set
  std::wstring tip;
  std::wstring balloon_title;
  std::wstring balloon_text;
  // The icon's size, mask and colour bits when the call carried an icon.
  std::vector<BYTE> image;
};

class NotificationArea {
 public:
  NotificationArea();
  ~NotificationArea();
  NotificationArea(const NotificationArea&) = delete;
  NotificationArea& operator=(const NotificationArea&) = delete;

  // True when the window exists and is the one Shell_NotifyIconW will find.
  bool ready() const;
  std::vector<TrayMessage> received() const;
  // Waits for done, woken by each message's arrival or the end of process;
  // false when the process ends first or timeout_ms passes.
  bool wait_for(const std::function<bool(const std::vector<TrayMessage>&)>& done, HANDLE process,
                DWORD timeout_ms = 30000) const;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run(HANDLE created);

  mutable std::mutex mutex_;
  std::vector<TrayMessage> received_;
  HANDLE arrived_ = nullptr;
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

}  // namespace qv::test
