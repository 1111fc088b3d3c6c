// What `zorvane simulate` says about a boot: the driver's status, the pool balance with what
// each remaining block is, faults, and what went out of the debug UART.
#pragma once

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "Simulator/Machine/Machine.h"

namespace zorvane::tool {

struct BootReportContext {
  std::string machine_source;  // the file, or "built-in default machine"
  std::string driver_path;
};

void WriteBootReport(std::ostream& out, const BootReportContext& context,
                     sim::Machine& machine, const sim::BootResult& result);

// The same report as members of the JSON document: "machine", "driver", "status", "aborted",
// "debug_port", "pool" and "faults".
[[nodiscard]] nlohmann::ordered_json BootReportJson(const BootReportContext& context,
                                                    sim::Machine& machine,
                                                    const sim::BootResult& result);

// What a block the driver left allocated is, as far as the firmware can tell.
[[nodiscard]] std::string DescribeLiveBlock(sim::Machine& machine, const sim::PoolBlock& block);

}  // namespace zorvane::tool
