// What `zorvane simulate` says about a boot: the driver's status, the pool balance with what
// each remaining block is, faults, and what went out of the debug UART.
#pragma once

#include <ostream>
#include <string>

#include "Simulator/Machine/Machine.h"

namespace zorvane::tool {

struct BootReportContext {
  std::string machine_source;  // the file, or "built-in default machine"
  std::string driver_path;
};

void WriteBootReport(std::ostream& out, const BootReportContext& context,
                     sim::Machine& machine, const sim::BootResult& result);

// What a block the driver left allocated is, as far as the firmware can tell.
[[nodiscard]] std::string DescribeLiveBlock(sim::Machine& machine, const sim::PoolBlock& block);

}  // namespace zorvane::tool
