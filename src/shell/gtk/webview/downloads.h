// Downloads: what a window cannot show is saved, to the user's Downloads folder,
// under a name of its own rather than over a file that is there.
#pragma once

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

// A main-frame answer the view cannot show becomes a download instead of nothing.
// Whether it decided the answer (policy_decisions.cpp asks).
bool download_what_cannot_be_shown(WebKitResponsePolicyDecision* response);

// Every download of the context goes to the Downloads folder (the home folder
// without one), never over an existing file.
void save_downloads_in_user_folder(WebKitWebContext* context);

}  // namespace qv::shell::gtk
