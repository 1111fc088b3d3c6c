// A simulated machine under the platform layer, for its unit tests: the shared unit-test machine
// with only the system tables behind the driver globals and no HII protocols (the start-up steps
// under test set and find the rest), and the debug output recorder (Debug/DebugOutputRecorder.h), so a test reads
// every assertion report the platform makes without linking the port.
#pragma once

#include <string>

#include "Tests/Support/UnitTestMachine.h"

namespace zorvane::test {

// One processor, no MP services, the TSC at a whole-MHz rate; a test changes what it needs.
[[nodiscard]] sim::MachineDescription PlatformTestMachine();

// Sets gImageHandle, gST, gBS and gRT to the firmware's tables for its lifetime (the HII
// pointers and mHobList stay null until a test runs their start-up steps), and clears them again
// afterwards.
class SimulatedPlatform {
 public:
  explicit SimulatedPlatform(const sim::MachineDescription& description = PlatformTestMachine());
  SimulatedPlatform(const SimulatedPlatform&) = delete;
  SimulatedPlatform& operator=(const SimulatedPlatform&) = delete;

  sim::SimulatedHardware& Hardware() { return machine_.Hardware(); }
  sim::SimulatedFirmware& Firmware() { return machine_.Firmware(); }

  // Everything sent to the debug port since construction (or the last ClearDebugOutput).
  [[nodiscard]] static const std::string& DebugOutput();
  static void ClearDebugOutput();

 private:
  UnitTestMachine machine_;
};

}  // namespace zorvane::test
