// The tray icon on the Windows notification area (Shell_NotifyIconW), its popup
// menu, and balloon notifications shown through it.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/facilities.h"
#include "shell/tray.h"

namespace qv::shell::win32 {

class NotifyIcon final : public TrayIcon {
 public:
  // UI thread. The icon has a hidden window of its own for its callbacks, which
  // also sees the taskbar being re-created and adds the icon again.
  static Result<std::unique_ptr<NotifyIcon>> create(Shell& shell, TrayOptions options);
  ~NotifyIcon() override;

  const std::string& id() const override;
  // Shows the image made for the system's small-icon size.
  Result<void> set_images(const std::vector<Image>& images) override;
  // At most 127 UTF-16 units are kept, never cutting a character in two.
  Result<void> set_tooltip(const std::string& tooltip) override;
  Result<void> set_checked(std::string_view item_id, bool checked) override;
  // The taskbar's notification area always shows it (it adds the icon again when
  // the taskbar is re-created).
  std::optional<bool> is_shown_by_host() const override { return true; }

  // A balloon from the icon (on Windows 10 and later shown as a notification), with
  // the fields balloon_text makes of the texts; an empty text is shown as empty.
  Result<void> show_balloon(const std::string& title, const std::string& body);

  HWND window() const;

 private:
  NotifyIcon() = default;
  struct State;
  std::unique_ptr<State> state_;
};

// The tooltip text as the notification area keeps it: at most 127 UTF-16 units,
// never a lone half of a surrogate pair at the cut.
std::wstring tray_tooltip_text(const std::string& tooltip);

}  // namespace qv::shell::win32
