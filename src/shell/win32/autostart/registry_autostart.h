// Start at login on Windows: a value under the Run key, machine-wide when the
// process may write there and for the current user otherwise, plus the approval
// value beside it that Windows uses to mark an entry enabled or disabled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/facilities.h"
#include "shell/win32/autostart/registry.h"

namespace qv::shell {

inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kApprovalKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

class RegistryAutostart final : public AutostartRegistrar {
 public:
  // app_name names both values; exe is the running program's path (UTF-8).
  RegistryAutostart(Registry& registry, std::string app_name, std::string exe,
                    std::vector<std::string> args);

  Result<void> enable() override;
  Result<void> disable() override;
  Result<bool> is_enabled() override;

 private:
  RegistryResult<void> write_run_value(RegistryRoot root, const std::vector<std::uint8_t>& data);
  RegistryResult<void> delete_run_value(RegistryRoot root);
  Result<bool> run_value_present(RegistryRoot root);
  Result<bool> approval_passes(RegistryRoot root);

  Registry& registry_;
  std::string app_name_;
  std::string exe_;
  std::vector<std::string> args_;
};

// The Run value's command line: the program's path in double quotes, then each
// argument, quoted the way the C runtime splits command lines when it has to be.
Result<std::string> startup_command_line(std::string_view exe,
                                         const std::vector<std::string>& args);

}  // namespace qv::shell
