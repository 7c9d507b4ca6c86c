// What the scripted page does after its first load, read from the file the test
// names in QV_FAKE_WEBVIEW_SCRIPT, one step a line ("verb argument..."):
//   message <source address> <page address in the frame>   a bridge call from that page
//   permission <address> camera|microphone|geolocation|notifications
//   new-window <address>
//   navigate <address>                                       the page leads elsewhere
//   process-failed [browser|render] [times] [old]          the browser's process (or the page's)
//                                                          fails, again on each new page until
//                                                          done; old: without the reason
//   uninstall                                              the runtime taken away, its browser too
//   gone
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
