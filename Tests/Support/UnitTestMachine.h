// A whole simulated machine under driver code that a unit test links statically (the units
// zorvane_platform, zorvane_debugport, zorvane_hiilib, zorvane_driver): its hardware is active
// under the Arch* primitives, its firmware answers the table entries, the bootstrap processor
// executes, and the driver globals (gImageHandle, gST, gBS, gRT, gHiiDatabase, gHiiString,
// gHiiConfigRouting, mHobList) point at the simulated tables, as the start-up steps would leave
// them. Everything is undone when the object goes.
//
//   UnitTestMachine machine(description);   // the test says what machine it runs on
//   ... call driver code ...
//   EXPECT_THAT(machine.AssertionLines(), IsEmpty());
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Simulator/Machine/Machine.h"

namespace zorvane::test {

class UnitTestMachine {
 public:
  explicit UnitTestMachine(sim::MachineDescription description);
  ~UnitTestMachine();
  UnitTestMachine(const UnitTestMachine&) = delete;
  UnitTestMachine& operator=(const UnitTestMachine&) = delete;

  [[nodiscard]] sim::Machine& Machine() { return machine_; }
  [[nodiscard]] sim::SimulatedHardware& Hardware() { return machine_.Hardware(); }
  [[nodiscard]] sim::SimulatedFirmware& Firmware() { return machine_.Firmware(); }
  [[nodiscard]] sim::SimulatedHiiDatabase& Hii() { return machine_.Hii(); }

  // What the debug UART (COM A) has transmitted so far.
  [[nodiscard]] const std::string& UartOutput() { return Hardware().ComA().Transmitted(); }
  // The "ASSERT <file>(<line>): <expression>" lines among it.
  [[nodiscard]] std::vector<std::string> AssertionLines() {
    return ExtractAssertionLines(UartOutput());
  }

  // Sets the driver globals to this machine's tables again (after a test changed them).
  void PointDriverGlobalsAtFirmware();

  // The lines of `output` that are assertion reports, without their line ends.
  [[nodiscard]] static std::vector<std::string> ExtractAssertionLines(std::string_view output);

 private:
  sim::Machine machine_;
  sim::ScopedActiveHardware active_hardware_;
  sim::ScopedActiveFirmware active_firmware_;
  sim::ScopedExecutingProcessor bootstrap_processor_;
};

}  // namespace zorvane::test
