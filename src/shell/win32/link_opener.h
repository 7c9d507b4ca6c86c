// Links through the Windows shell's open action: the default browser or mail program.
#pragma once

#include "shell/facilities.h"

namespace qv::shell::win32 {

class ShellLinkOpener final : public LinkOpener {
 public:
  Result<void> open(const std::string& url) override;
};

}  // namespace qv::shell::win32
