/*
 * Sorts the command line into run, help or version, and builds the text to print for the last two.
 * An empty answer tells the caller to go on and start the program.
 */
#include "command_line_request.h"

namespace qv {
namespace {

std::string usage_text(const AppSettings& settings) {
  const std::string& program = settings.package_name;
  return "Uso: " + program +
         " [--minimized] [--help] [--version]\n"
         "\n"
         "Abre " +
         settings.product_name +
         " en su ventana, o la muestra si ya está abierto.\n"
         "\n"
         "  --minimized  se inicia sin mostrar la ventana: en la bandeja, o minimizada\n"
         "               si el escritorio no tiene bandeja\n"
         "  --help       muestra esta ayuda y termina\n"
         "  --version    muestra la versión y termina\n";
}

}  // namespace

CommandLineRequest read_command_line(const std::vector<std::string>& args) {
  // Index 0 is the program path, so the search starts at 1; an empty list simply means run. The
  // first match returns, so "--version --help" prints the version.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help") return CommandLineRequest::help;
    if (args[i] == "--version") return CommandLineRequest::version;
  }
  return CommandLineRequest::run;
}

std::optional<std::string> command_line_answer(const std::vector<std::string>& args,
                                               const AppSettings& settings) {
  switch (read_command_line(args)) {
    case CommandLineRequest::help:
      return usage_text(settings);
    case CommandLineRequest::version:
      return settings.product_name + " " + settings.version.to_string() + "\n";
    case CommandLineRequest::run:
      break;
  }
  // Reached only for a plain run, since the two other cases return their text.
  return std::nullopt;
}

}  // namespace qv
