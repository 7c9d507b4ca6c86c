// What the command line asks for, decided before anything starts: run the program,
// or only print the usage or the version and end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_settings.h"

namespace qv {

enum class CommandLineRequest { run, help, version };

// args: the command line, program path first. The first of --help and --version
// decides; any other argument (--minimized included) is left to the running program,
// so a switch this version does not know never keeps it from starting.
CommandLineRequest read_command_line(const std::vector<std::string>& args);

// What --help or --version print on standard output; none when the program should run.
std::optional<std::string> command_line_answer(const std::vector<std::string>& args,
                                               const AppSettings& settings);

}  // namespace qv
