// The question a page's permission request puts to the user: "Permitir" or
// "Bloquear", above the window that asks.
#pragma once

#include <windows.h>

#include <string>

namespace qv::shell::win32 {

// True for "Permitir". Modal to owner; closing the dialog blocks.
bool ask_permission(HWND owner, const std::string& title, const std::string& host,
                    const std::string& what);

}  // namespace qv::shell::win32
