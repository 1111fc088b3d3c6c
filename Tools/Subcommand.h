// One subcommand of the `zorvane` host tool. Each lives in its own files and is listed once in
// the table in Main.cpp. A subcommand writes its results to `out` and its errors to `err`, and
// returns the process exit status.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <utility>

#include "Tools/CommandLine.h"

namespace zorvane::tool {

// Exit statuses shared by every subcommand (kExitStatusHelp says them in `--help`).
constexpr int kExitSuccess = 0;            // the job was done: the page was read back, the file
                                           // was read or written
constexpr int kExitUsageOrSetupError = 1;  // nothing ran: a usage or input error, found before
                                           // any boot and before any output was written
constexpr int kExitDriverFailed = 2;       // the boot ran, but the driver failed or the page is
                                           // absent or incomplete
constexpr int kExitHarnessFailed = 3;      // the harness failed: QEMU, OVMF, mtools, uefitool

inline constexpr const char* kExitStatusHelp =
    R"(exit status (every zorvane command):
  0  the job was done: the page was read back (firmware, decode: the file was read or written)
  1  nothing ran: a usage or input error, found before any boot and before any output
  2  the boot ran, but the driver returned an error or the page is absent or incomplete
  3  the harness failed: QEMU, OVMF, mtools or uefitool could not do their part
)";

struct Subcommand {
  std::string name;
  std::string summary;  // one line for `zorvane --help`
  std::function<int(std::span<const std::string> arguments, std::ostream& out, std::ostream& err)>
      run;
};

// A subcommand whose options are read by `parse` (which throws UsageError on a mistake, reported
// as it reads with the usage exit status) and then carried out by `run(options, out, err)`.
template <typename Parse, typename Run>
Subcommand MakeSubcommand(std::string name, std::string summary, Parse parse, Run run) {
  return Subcommand{
      .name = std::move(name),
      .summary = std::move(summary),
      .run = [parse, run](std::span<const std::string> arguments, std::ostream& out,
                          std::ostream& err) -> int {
        decltype(parse(arguments)) options;
        try {
          options = parse(arguments);
        } catch (const UsageError& error) {
          err << error.what() << "\n";
          return kExitUsageOrSetupError;
        }
        return run(options, out, err);
      },
  };
}

}  // namespace zorvane::tool
