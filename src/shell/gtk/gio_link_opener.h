#pragma once

#include "shell/facilities.h"

namespace qv::shell::gtk {

// Hands a URL, unchanged, to the desktop's default handler for its scheme.
class GioLinkOpener final : public LinkOpener {
 public:
  Result<void> open(const std::string& url) override;
};

}  // namespace qv::shell::gtk
