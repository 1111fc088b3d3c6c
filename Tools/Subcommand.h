// One subcommand of the `zorvane` host tool. Each lives in its own files and is listed once in
// the table in Main.cpp. A subcommand writes its results to `out` and its errors to `err`, and
// returns the process exit status.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>

namespace zorvane::tool {

// Exit statuses shared by the subcommands.
constexpr int kExitSuccess = 0;
constexpr int kExitUsageOrSetupError = 1;  // bad arguments or inputs: nothing ran
constexpr int kExitDriverFailed = 2;       // it ran, and the driver failed or could not finish

struct Subcommand {
  std::string name;
  std::string summary;  // one line for `zorvane --help`
  std::function<int(std::span<const std::string> arguments, std::ostream& out, std::ostream& err)>
      run;
};

}  // namespace zorvane::tool
