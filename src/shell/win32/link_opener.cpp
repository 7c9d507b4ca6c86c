#include "shell/win32/link_opener.h"

#include <windows.h>

#include <shellapi.h>

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {

Result<void> ShellLinkOpener::open(const std::string& url) {
  auto wide = widen(url);
  if (!wide) return fail("el enlace no es texto UTF-8 válido");
  // The URL is the file to open, never a command line: no program is named and
  // nothing is split or interpreted on the way.
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide->c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return fail(system_message(GetLastError()));
  return {};
}

}  // namespace qv::shell::win32
