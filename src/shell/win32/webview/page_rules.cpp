/*
 * Fixed lists that turn an address, a menu item's name or a permission kind into a decision, with
 * no state kept between calls.
 */
#include "shell/win32/webview/page_rules.h"

#include <array>

#include "shell/page_address.h"
#include "webview_abi.h"

namespace qv::shell::win32 {

bool opens_outside(std::string_view url) {
  // The web prefixes include the slashes, so https:page does not count; file: and javascript:
  // addresses match none of the three.
  return starts_with_ascii_nocase(url, "https://") || starts_with_ascii_nocase(url, "http://") ||
         starts_with_ascii_nocase(url, "mailto:");
}

bool leads_away(std::wstring_view item_name) {
  static constexpr std::array<std::wstring_view, 10> kAway{L"openLinkInNewWindow",
                                                           L"saveLinkAs",
                                                           L"saveImageAs",
                                                           L"saveMediaAs",
                                                           L"saveAs",
                                                           L"createQrCode",
                                                           L"share",
                                                           L"inspectElement",
                                                           L"webCapture",
                                                           L"openLinkInNewTab"};
  // Names must match in full and in case; an item missing from the list is not taken as leading
  // away.
  for (auto name : kAway) {
    if (item_name == name) return true;
  }
  return false;
}

std::optional<PermissionQuestion> permission_question(int kind) {
  switch (kind) {
    case webview::COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      // The first text completes the question shown. The second follows the host in the key of the
      // remembered answer, as in host|camera, so it must differ for each kind.
      return PermissionQuestion{"usar la cámara", "camera"};
    case webview::COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return PermissionQuestion{"usar el micrófono", "microphone"};
    case webview::COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return PermissionQuestion{"conocer tu ubicación", "location"};
    default:
      return std::nullopt;
  }
}

}  // namespace qv::shell::win32
