// What the scripted page does after its first load, read from the file the test
// names in QV_FAKE_WEBVIEW_SCRIPT, one step a line ("verb argument..."):
//   message <source address> <page address in the frame> [<call text>]
//                                    a bridge call from that page (else qv_app_info)
//   permission <address> camera|microphone|geolocation|notifications
//   new-window <address> [user|script]                       script: not the user's click
//   navigate <address>                                       the page leads elsewhere
//   frame-navigate <address>                                 a frame of the page does
//   launch <address> [user]          the runtime is to hand a scheme to another program
//                                    (as it does after a navigation to it goes on)
//   download <address> [<mime>]      a download starts, offered to the Downloads folder
//   process-failed [browser|render] [times] [old]          the browser's process (or the page's)
//                                                          fails, again on each new page until
//                                                          done; old: without the reason
//   uninstall                                              the runtime taken away, its browser too
//   gone
//   call <id> <source address> <page address> <command> <json args>
//                                  a bridge call, its answer recorded by id
//   wait reply <id> | wait script <text> | wait page <address> | wait signal <name>
//                                  until the program answered, ran a script, a web
//                                  view shows the address, or the test set the event
//   key <virtual key> [ctrl] [shift]
//                                  pressed and let go while the page has the focus; a
//                                  letter or digit names its own key, else a number
//                                  (0xbb: the plus key of the main block)
//   old-runtime <n>                no numbered web view interface above n, from the
//                                  start wherever the step stands
// One web view plays the script: the first to load while none plays.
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
