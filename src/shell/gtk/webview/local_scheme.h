// The private local origin qorva://localhost/, served from the program's own pages.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace qv::shell::gtk {

void register_local_scheme(WebKitWebContext* context, LocalPages pages);

}  // namespace qv::shell::gtk
