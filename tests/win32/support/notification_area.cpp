/*
 * Stands in for the system tray and records what programs send to it. A thread of its own creates
 * the window and pumps its messages; the window procedure decodes each WM_COPYDATA into a
 * TrayMessage, stores it under the mutex and sets an event. Test threads read copies of the list,
 * or sleep in wait_for until that event or the end of a process wakes them. The constructor
 * returns once the thread reports its window attempt or ten seconds pass, so ready() should be
 * asked first.
 */
#include "support/notification_area.h"

#include <shellapi.h>

#include <cstring>

namespace qv::test {
namespace {

constexpr wchar_t kTrayClass[] = L"Shell_TrayWnd";

// Where the fields lie in the data that reaches the tray, as the tests found it
// arriving: four 32-bit words (window, id, flags, callback), the tooltip, two state
// words, the balloon's text, the timeout, its title, its flags, the item's GUID,
// and then, when an icon comes with it, its width, height, planes and bits per
// pixel followed by the mask's and the colours' bits.
constexpr size_t kFlags = 8;
constexpr size_t kTip = 16;
constexpr size_t kTipUnits = 128;
// The offsets add up to 16 + 256 + 8 = 280 here, 280 + 512 + 4 = 796 for the title and 796 + 128 +
// 4 + 16 = 944 for the image.
constexpr size_t kBalloonText = kTip + kTipUnits * 2 + 8;
constexpr size_t kBalloonTextUnits = 256;
constexpr size_t kBalloonTitle = kBalloonText + kBalloonTextUnits * 2 + 4;
constexpr size_t kBalloonTitleUnits = 64;
constexpr size_t kImage = kBalloonTitle + kBalloonTitleUnits * 2 + 4 + 16;
constexpr size_t kImageHeader = 16;

// Gives an empty text when the field does not fit in the data, and the full width when no null
// ends it.
std::wstring text_at(const BYTE* data, size_t size, size_t offset, size_t units) {
  if (offset + units * 2 > size) return {};
  std::wstring out(units, L'\0');
  std::memcpy(out.data(), data + offset, units * 2);
  out.resize(out.find(L'\0') == std::wstring::npos ? units : out.find(L'\0'));
  return out;
}

TrayMessage decode(DWORD action, const BYTE* data, size_t size) {
  TrayMessage m;
  m.action = action;
  if (size >= kFlags + 4) std::memcpy(&m.flags, data + kFlags, 4);
  m.tip = text_at(data, size, kTip, kTipUnits);
  m.balloon_text = text_at(data, size, kBalloonText, kBalloonTextUnits);
  m.balloon_title = text_at(data, size, kBalloonTitle, kBalloonTitleUnits);
  // Only data longer than 960 bytes holds pixels behind the image header.
  if (size > kImage + kImageHeader) m.image.assign(data + kImage, data + size);
  return m;
}

}  // namespace

NotificationArea::NotificationArea() {
  arrived_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread([this, created] { run(created); });
  WaitForSingleObject(created, 10000);
  CloseHandle(created);
}

NotificationArea::~NotificationArea() {
  if (thread_id_ != 0) PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
  CloseHandle(arrived_);
}

void NotificationArea::run(HANDLE created) {
  WNDCLASSW type{};
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kTrayClass;
  RegisterClassW(&type);
  window_ = CreateWindowExW(0, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            type.hInstance, nullptr);
  if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, LONG_PTR(this));
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue, before the quit is posted
  // Set before the event, because the destructor needs it to post the quit.
  thread_id_ = GetCurrentThreadId();
  SetEvent(created);
  if (window_ != nullptr) {
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    DestroyWindow(window_);
  }
  UnregisterClassW(kTrayClass, type.hInstance);
}

LRESULT CALLBACK NotificationArea::procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  auto* self = reinterpret_cast<NotificationArea*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent during creation come before the object's pointer is stored, so self can be null.
  if (message != WM_COPYDATA || self == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    // The sender's data is valid only during this call, so decode copies it.
    self->received_.push_back(decode(static_cast<DWORD>(copy->dwData),
                                     static_cast<const BYTE*>(copy->lpData), copy->cbData));
  }
  SetEvent(self->arrived_);
  return TRUE;
}

bool NotificationArea::ready() const {
  return window_ != nullptr && FindWindowW(kTrayClass, nullptr) == window_;
}

std::vector<TrayMessage> NotificationArea::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool NotificationArea::wait_for(const std::function<bool(const std::vector<TrayMessage>&)>& done,
                                HANDLE process, DWORD timeout_ms) const {
  const ULONGLONG until = GetTickCount64() + timeout_ms;
  while (!done(received())) {
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return false;
    // The event resets itself on waking and stays set until then, so a message arriving between
    // the check and the wait is not missed.
    HANDLE handles[] = {arrived_, process};
    if (WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(until - now)) !=
        WAIT_OBJECT_0) {
      // The last message may have come just before the process ended, so the list is checked once
      // more.
      return done(received());
    }
  }
  return true;
}

}  // namespace qv::test
