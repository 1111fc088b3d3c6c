// A simulated machine under the platform layer, for its unit tests: the hardware the Arch*
// primitives act on, the firmware whose tables the driver globals point at, and a recorder in
// place of the debug port, so a test reads every assertion report the platform makes.
#pragma once

#include <string>

#include "Simulator/Firmware/SimulatedFirmware.h"
#include "Simulator/Hardware/SimulatedHardware.h"

namespace zorvane::test {

// One processor, no MP services, the TSC at a whole-MHz rate; a test changes what it needs.
[[nodiscard]] sim::MachineDescription PlatformTestMachine();

// Sets gImageHandle, gST, gBS and gRT to the firmware's tables for its lifetime (mHobList stays
// null until a test runs InitializeHobList), and clears them again afterwards.
class SimulatedPlatform {
 public:
  explicit SimulatedPlatform(const sim::MachineDescription& description = PlatformTestMachine());
  ~SimulatedPlatform();
  SimulatedPlatform(const SimulatedPlatform&) = delete;
  SimulatedPlatform& operator=(const SimulatedPlatform&) = delete;

  sim::SimulatedHardware& Hardware() { return hardware_; }
  sim::SimulatedFirmware& Firmware() { return firmware_; }

  // Everything sent to the debug port since construction (or the last ClearDebugOutput).
  [[nodiscard]] static const std::string& DebugOutput();
  static void ClearDebugOutput();

 private:
  sim::SimulatedHardware hardware_;
  sim::SimulatedFirmware firmware_;
  sim::ScopedActiveHardware active_hardware_;
  sim::ScopedActiveFirmware active_firmware_;
};

}  // namespace zorvane::test
