// The registry view of shell/registry.h on the real Windows registry.
#pragma once

#include "shell/win32/autostart/registry.h"

namespace qv::shell::win32 {

class Win32Registry final : public Registry {
 public:
  RegistryResult<std::unique_ptr<RegistryKey>> open_key(RegistryRoot root, const std::string& path,
                                                        RegistryAccess access,
                                                        IfMissing if_missing) override;
};

}  // namespace qv::shell::win32
