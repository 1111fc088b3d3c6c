// The `zorvane` host tool: a table of subcommands, each in its own files.
#include <iostream>
#include <string>
#include <vector>

#include "Tools/DecodeCommand.h"
#include "Tools/FirmwareCommand.h"
#include "Tools/OvmfCommand.h"
#include "Tools/ReportDocument.h"
#include "Tools/SimulateCommand.h"
#include "Tools/Subcommand.h"

namespace zorvane::tool {
namespace {

std::vector<Subcommand> Subcommands() {
  return {
      SimulateSubcommand(),
      OvmfSubcommand(),
      FirmwareSubcommand(),
      DecodeSubcommand(),
  };
}

void PrintUsage(std::ostream& out, const std::vector<Subcommand>& subcommands) {
  out << "usage: zorvane <command> [options]\n\ncommands:\n";
  for (const Subcommand& subcommand : subcommands) {
    // The padding keeps the summaries in one column: an eight-letter name gets 12 - 8 = 4 spaces.
    // Capping the length at 11 leaves at least one space after a longer name and stops the
    // unsigned subtraction from wrapping.
    out << "  " << subcommand.name << std::string(12 - std::min<size_t>(subcommand.name.size(), 11), ' ')
        << subcommand.summary << "\n";
  }
  out << "\n'zorvane <command> --help' describes a command; 'zorvane --version' prints the "
         "version.\n\n"
      << kExitStatusHelp;
}

int Main(int argc, char** argv) {
  const std::vector<Subcommand> subcommands = Subcommands();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    // A call without arguments is an error, so the usage text goes to the error stream; when asked
    // for below, it goes to standard output with a success status.
    PrintUsage(std::cerr, subcommands);
    return kExitUsageOrSetupError;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
    PrintUsage(std::cout, subcommands);
    return kExitSuccess;
  }
  if (arguments[0] == "--version") {
    std::cout << "zorvane " << ToolVersion() << "\n";
    return kExitSuccess;
  }
  // The built-in words are tested before this table, so a subcommand named "help" would not be
  // reached.
  for (const Subcommand& subcommand : subcommands) {
    if (subcommand.name == arguments[0]) {
      // The subcommand gets a view without its own name. The view points into the arguments
      // vector, which has to outlive the call.
      return subcommand.run(std::span(arguments).subspan(1), std::cout, std::cerr);
    }
  }
  std::cerr << "zorvane: unknown command '" << arguments[0] << "' (see 'zorvane --help')\n";
  return kExitUsageOrSetupError;
}

}  // namespace
}  // namespace zorvane::tool

int main(int argc, char** argv) { return zorvane::tool::Main(argc, argv); }
