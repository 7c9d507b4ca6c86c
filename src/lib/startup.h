// Start-up and lifecycle: facilities in their order, the set-up step, the exit.
#pragma once

#include <string>
#include <vector>

#include "app_settings.h"
#include "shell/shell.h"

namespace qv {

// True when an element of the command line is exactly "--minimized".
bool is_minimized_start(const std::vector<std::string>& args);

// The set-up step, run once on the UI thread before the event loop.
Result<void> set_up(shell::Shell& shell, const AppSettings& settings,
                    const std::vector<std::string>& args);

// Builds the application on the shell and runs it; the exit code, or the failure.
Result<int> start(shell::Builder& builder, const AppSettings& settings,
                  std::vector<std::string> args);

// Program entry: prints the start-up failure and returns the exit code.
int run(int argc, char** argv);

}  // namespace qv
