// A notification-area icon with an image, a tooltip and a menu.
// Implemented by gtk/tray/tray_icon.cpp and win32/tray/tray_icon.cpp.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/image.h"
#include "shell/result.h"

namespace qv::shell {

class Shell;

enum class MenuItemKind { Normal, Check, Separator };

struct MenuItem {
  std::string id;  // empty for separators
  std::string label;
  MenuItemKind kind = MenuItemKind::Normal;
  bool checked = false;
};

enum class TrayEventKind {
  PrimaryPress,
  PrimaryRelease,
  SecondaryPress,
  SecondaryRelease,
  MiddleRelease,
  DoubleClick,
  Enter,
  Move,
  Leave,
};

struct TrayOptions {
  std::string id;
  std::vector<Image> images;  // one picture at several sizes (shell/image_sizes.h)
  std::string tooltip;
  std::vector<MenuItem> menu;
  bool menu_on_primary = false;
  std::function<void(Shell&, const std::string& item_id)> on_menu;
  std::function<void(Shell&, TrayEventKind)> on_event;
  // A tray host came or went (the first answer included); UI thread.
  std::function<void(Shell&, bool shown)> on_host_change;
};

// UI thread only.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Result<void> set_images(const std::vector<Image>& images) = 0;
  virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
  virtual Result<void> set_checked(std::string_view item_id, bool checked) = 0;
  // Whether a tray host (a panel, the taskbar's notification area) shows the icon
  // now; none until the platform has answered.
  virtual std::optional<bool> is_shown_by_host() const = 0;
};

}  // namespace qv::shell
