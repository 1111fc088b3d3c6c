/*
 * Builds the simulated machine that the platform tests run on and gives them the recorded debug
 * output. The recorder is shared by all instances, which is why its accessors are static.
 */
#include "Tests/Platform/SimulatedPlatform.h"

#include "Tests/Platform/Debug/DebugOutputRecorder.h"

namespace zorvane::test {

sim::MachineDescription PlatformTestMachine() {
  sim::MachineDescription description;
  description.name = "platform test machine";
  sim::ProcessorDescription processor;
  processor.cpuid_signature = 0x00050657;
  processor.nominal_ratio = 24;
  description.processors = {processor};
  description.mp_services_present = false;
  description.tsc_frequency_hz = 2'400'000'000;
  return description;
}

SimulatedPlatform::SimulatedPlatform(const sim::MachineDescription& description)
    : machine_(description,
               {.firmware_globals = FirmwareGlobals::kSystemTables, .hii_protocols = false}) {
  // Drops text left by an earlier test, and anything recorded while the machine was being built.
  ClearRecordedDebugOutput();
}

const std::string& SimulatedPlatform::DebugOutput() { return RecordedDebugOutput().text; }

void SimulatedPlatform::ClearDebugOutput() { ClearRecordedDebugOutput(); }

}  // namespace zorvane::test
