// What the driver's unit tests run on: the shared unit-test machine (Tests/Support), active for
// the test's scope, with the library start-up steps done by the driver's own code (debug port,
// firmware tables, HII services, HOB list, TSC frequency) and the driver's module globals back at
// their load-time zero. The test then calls driver code directly on the bootstrap processor, or
// on another with ScopedExecutingProcessor, and takes the assertion reports with TakeAssertions.
#pragma once

#include <cstdint>
#include <vector>

#include "Simulator/Description/MachineDescription.h"
#include "Tests/Support/UnitTestMachine.h"

namespace zorvane::test {

// A processor as the tests describe it, and a machine of such processors whose platform
// records and LLC register are all present and stated. Every value a test expects comes from
// the description it builds.
[[nodiscard]] sim::ProcessorDescription TestProcessor(uint8_t nominal_ratio,
                                                      uint32_t effective_percent = 100);
[[nodiscard]] sim::MachineDescription TestMachineDescription(
    std::vector<sim::ProcessorDescription> processors);

// The driver's module globals, and the firmware globals of its start-up, as a fresh load has
// them (all zero).
void ResetDriverGlobals();

// Whether the machine runs the library start-up steps for the test (the image entry's own tests
// leave them to the image entry).
enum class StartUp { kRun, kLeaveToTheTest };

class DriverTestMachine : public UnitTestMachine {
 public:
  explicit DriverTestMachine(sim::MachineDescription description, StartUp start_up = StartUp::kRun);
  ~DriverTestMachine();
};

}  // namespace zorvane::test
