// What the scripted page does after its first load, read from the file the test
// names in QV_FAKE_WEBVIEW_SCRIPT, one step a line ("verb argument..."):
//   message <source address> <page address in the frame> [<call text>]
//                                    a bridge call from that page (else qv_app_info)
//   permission <address> camera|microphone|geolocation|notifications
//   call <source address> <page address> <command> <args JSON, rest of the line>
//   new-window <address> [user|script]                       script: not the user's click
//   navigate <address>                                       the page leads elsewhere
//   frame-navigate <address>                                 a frame of the page does
//   process-failed [render]                                the browser's process (or the page's)
//   gone
// In an argument \uXXXX stands for that one UTF-16 unit, a lone surrogate too.
// A web view made after its browser process failed goes on with the next step.
#pragma once

#include <string>
#include <vector>

namespace qv::fake_runtime {

struct Step {
  std::string verb;
  std::vector<std::wstring> args;
};

std::vector<Step> read_page_script(const std::wstring& path);

}  // namespace qv::fake_runtime
