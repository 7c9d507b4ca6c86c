// What this engine's policies decide from an address or a name alone (a file's
// address: is_file_address in shell/page_address.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::shell::win32 {

// Web and mail links, which the user's browser or mail program may get.
bool opens_outside(std::string_view url);

// A default context-menu item that would lead away from the window (a second
// window, a save, the developer tools, sharing), by the engine's item name.
bool leads_away(std::wstring_view item_name);

// What a permission request asks, in the words of the question "¿Permitir que
// HOST pueda ...?", and the key its answer is kept under; none for the kinds the
// program refuses outright.
struct PermissionQuestion {
  std::string what;
  std::string key;
};
std::optional<PermissionQuestion> permission_question(int kind);

}  // namespace qv::shell::win32
