/*
 * Resolves the active hardware and the executing processor to references, so callers need no null
 * or range checks of their own. RequireProcessor goes through RequireHardware first, so absent
 * hardware is reported before any processor index is looked at.
 */
#include "Simulator/Backend/ActiveMachine.h"

#include <cstdio>
#include <cstdlib>

namespace zorvane::sim::backend {

SimulatedHardware& RequireHardware(const char* primitive) {
  SimulatedHardware* hardware = ActiveHardware();
  if (hardware == nullptr) {
    std::fprintf(stderr,
                 "zorvane simulator: %s executed with no active simulated hardware "
                 "(hold a ScopedActiveHardware while driver code runs)\n",
                 primitive);
    std::abort();
  }
  return *hardware;
}

SimulatedProcessor& RequireProcessor(const char* primitive) {
  SimulatedHardware& hardware = RequireHardware(primitive);
  const uint32_t index = ExecutingProcessorIndex();
  // Indexes start at 0: with 4 processors, 3 passes and 4 aborts.
  if (index >= hardware.ProcessorCount()) {
    std::fprintf(stderr,
                 "zorvane simulator: %s executed on processor %u of a machine with %u "
                 "processors\n",
                 primitive, index, hardware.ProcessorCount());
    std::abort();
  }
  return hardware.Processor(index);
}

}  // namespace zorvane::sim::backend
