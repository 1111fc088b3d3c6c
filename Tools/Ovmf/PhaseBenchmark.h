// Two driver images side by side on the same virtual machine: for every processor count, one
// boot of each, one after the other, with the phases of each (DriverPhases.h), their ratios,
// and whether both pages read back the same, statement for statement and id for id.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "Tools/Ovmf/DriverPhases.h"

namespace zorvane::ovmf {

struct BenchmarkImage {
  std::string name;  // shown in the table
  std::filesystem::path driver;
};

struct PhaseBenchmarkOptions {
  BenchmarkImage baseline;
  BenchmarkImage contender;
  std::vector<unsigned> processor_counts;
  std::string cpu = "Skylake-Server";
  // The platform-record driver runs first (and a device answers at 0:30.3), so that no
  // processor reports a missing record over the debug port.
  bool platform_records = false;
  std::chrono::seconds time_limit_per_boot{1800};
};

struct SizeResult {
  unsigned processors = 0;
  DriverPhases baseline;
  DriverPhases contender;
  bool same_page = false;
};

// Boots every size with both images and writes the tables and the goal checks to Out as each
// size completes; progress and failures go to Err. Returns false when a boot did not give its
// phases (the rest still run).
bool RunPhaseBenchmark(const PhaseBenchmarkOptions& options, std::ostream& out, std::ostream& err);

// The goal checks for one size: the contender's page costs less than its collection; at the
// largest size, its whole time stays within twice the collection floor of the baseline mode.
void WriteGoalChecks(std::ostream& out, const std::vector<SizeResult>& results);

}  // namespace zorvane::ovmf
