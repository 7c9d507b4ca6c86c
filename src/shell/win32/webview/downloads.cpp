// Downloads go to the user's Downloads folder under a name no file there has yet,
// and the engine's own list of them stays closed; without the folder, nowhere.
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/download_name.h"
#include "shell/win32/os/co_string.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"
#include "shell/win32/webview/web_window.h"

namespace qv::shell::win32 {

using namespace webview;

void WebWindow::download(ICoreWebView2DownloadStartingEventArgs* args) {
  auto folder = downloads_folder();
  LPWSTR suggested = nullptr;
  if (!folder || FAILED(args->get_ResultFilePath(&suggested))) {
    args->put_Cancel(TRUE);
    return;
  }
  std::filesystem::path offered(take_co_string(suggested));
  std::string name = download_name(narrow(offered.filename().wstring()).value_or(""),
                                   [&](const std::string& candidate) {
                                     auto wide = widen(candidate);
                                     std::error_code ec;
                                     return !wide || std::filesystem::exists(*folder / *wide, ec);
                                   });
  auto wide = widen(name);
  if (!wide) {
    args->put_Cancel(TRUE);
    return;
  }
  args->put_ResultFilePath((*folder / *wide).wstring().c_str());
  // The engine's own download list would offer to open and show the file.
  args->put_Handled(TRUE);
}

}  // namespace qv::shell::win32
