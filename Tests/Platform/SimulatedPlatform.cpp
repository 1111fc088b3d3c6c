#include "Tests/Platform/SimulatedPlatform.h"

#include "Library/DebugPort/DebugPort.h"

namespace zorvane::test {

namespace {
std::string g_debug_output;
}  // namespace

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
  g_debug_output.clear();
}

const std::string& SimulatedPlatform::DebugOutput() { return g_debug_output; }

void SimulatedPlatform::ClearDebugOutput() { g_debug_output.clear(); }

}  // namespace zorvane::test

// The debug port of these tests: it keeps the text, so assertions are read without a UART.
UINTN WriteDebugPort(const UINT8* Buffer, UINTN NumberOfBytes) {
  if (Buffer == nullptr) {
    return 0;
  }
  zorvane::test::g_debug_output.append(reinterpret_cast<const char*>(Buffer), NumberOfBytes);
  return NumberOfBytes;
}
