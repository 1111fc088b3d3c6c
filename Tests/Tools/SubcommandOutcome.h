// A subcommand run in-process, with what it wrote to each stream and its exit status.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "Tools/Subcommand.h"

namespace zorvane::test {

struct Outcome {
  int exit_status;
  std::string out;
  std::string err;
};

inline Outcome Run(const tool::Subcommand& subcommand, const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = subcommand.run(arguments, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace zorvane::test
