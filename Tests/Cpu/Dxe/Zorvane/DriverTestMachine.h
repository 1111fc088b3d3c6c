// What the driver's unit tests run on: a simulated machine, active for the test's scope, with
// the library start-up steps done (debug port, firmware tables, HII services, HOB list, TSC
// frequency) and the driver's module globals back at their load-time zero. The test then calls
// driver code directly on the bootstrap processor, or on another with ScopedExecutingProcessor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Simulator/Machine/Machine.h"
#include "Simulator/Machine/MachineDescription.h"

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

class DriverTestMachine {
 public:
  explicit DriverTestMachine(sim::MachineDescription description, StartUp start_up = StartUp::kRun);
  ~DriverTestMachine();
  DriverTestMachine(const DriverTestMachine&) = delete;
  DriverTestMachine& operator=(const DriverTestMachine&) = delete;

  [[nodiscard]] sim::Machine& Machine() { return *machine_; }
  [[nodiscard]] sim::SimulatedHardware& Hardware() { return machine_->Hardware(); }
  [[nodiscard]] sim::SimulatedFirmware& Firmware() { return machine_->Firmware(); }
  [[nodiscard]] sim::SimulatedPool& Pool() { return machine_->Firmware().Pool(); }
  [[nodiscard]] const sim::MachineDescription& Description() const {
    return machine_->Description();
  }

  // Makes the k-th AllocatePool call from now on (1-based) fail.
  void FailAllocationFromNow(uint64_t k);

  // The expression texts of the assertion reports sent to the debug port since the last call.
  [[nodiscard]] std::vector<std::string> TakeAssertions();

 private:
  std::unique_ptr<sim::Machine> machine_;
  sim::ScopedActiveHardware active_hardware_;
  sim::ScopedActiveFirmware active_firmware_;
  sim::ScopedExecutingProcessor bootstrap_;
  size_t uart_consumed_ = 0;
};

}  // namespace zorvane::test
