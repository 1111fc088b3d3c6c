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
//
// Tests of the start-up steps themselves choose fewer globals (or none), so that it is the step
// under test that sets the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Simulator/Machine/Machine.h"

namespace zorvane::test {

// Which firmware globals the machine points at its tables when it starts.
enum class FirmwareGlobals {
  kAll,           // all that the start-up steps set, as they would leave them
  kSystemTables,  // gImageHandle, gST, gBS and gRT; the HII pointers and mHobList stay null
  kNone,          // all null: the test runs the start-up steps itself
};

struct UnitTestMachineOptions {
  FirmwareGlobals firmware_globals = FirmwareGlobals::kAll;
  // Whether the firmware offers the HII database, string and configuration routing protocols
  // (without them LocateProtocol answers EFI_NOT_FOUND, and a test may install its own).
  bool hii_protocols = true;
};

// Sets every firmware global of Platform/Firmware.h back to null, as a fresh load has them.
void ClearFirmwareGlobals();

class UnitTestMachine {
 public:
  explicit UnitTestMachine(sim::MachineDescription description,
                           UnitTestMachineOptions options = {});
  ~UnitTestMachine();
  UnitTestMachine(const UnitTestMachine&) = delete;
  UnitTestMachine& operator=(const UnitTestMachine&) = delete;

  [[nodiscard]] sim::Machine& Machine() { return machine_; }
  [[nodiscard]] sim::SimulatedHardware& Hardware() { return machine_.Hardware(); }
  [[nodiscard]] sim::SimulatedFirmware& Firmware() { return machine_.Firmware(); }
  [[nodiscard]] sim::SimulatedPool& Pool() { return machine_.Firmware().Pool(); }
  [[nodiscard]] sim::SimulatedHiiDatabase& Hii() { return machine_.Hii(); }
  [[nodiscard]] const sim::MachineDescription& Description() const {
    return machine_.Description();
  }

  // Makes the k-th AllocatePool call from now on (1-based) fail.
  void FailAllocationFromNow(uint64_t k);

  // What the debug UART (COM A) has transmitted so far.
  [[nodiscard]] const std::string& UartOutput() { return Hardware().ComA().Transmitted(); }
  // The "ASSERT <file>(<line>): <expression>" lines among it.
  [[nodiscard]] std::vector<std::string> AssertionLines() {
    return ExtractAssertionLines(UartOutput());
  }
  // The expressions of the assertion reports the UART has transmitted since the last call.
  [[nodiscard]] std::vector<std::string> TakeAssertions();

  // Sets all the driver globals to this machine's tables again (after a test changed them).
  void PointDriverGlobalsAtFirmware() { PointFirmwareGlobals(FirmwareGlobals::kAll); }

  // The lines of `output` that are assertion reports, without their line ends.
  [[nodiscard]] static std::vector<std::string> ExtractAssertionLines(std::string_view output);
  // The expression of each assertion report in `output` ("IioUds" of "ASSERT C.cpp(42): IioUds").
  [[nodiscard]] static std::vector<std::string> ExtractAssertionExpressions(
      std::string_view output);

 private:
  void PointFirmwareGlobals(FirmwareGlobals which);

  sim::Machine machine_;
  sim::ScopedActiveHardware active_hardware_;
  sim::ScopedActiveFirmware active_firmware_;
  sim::ScopedExecutingProcessor bootstrap_processor_;
  size_t uart_taken_ = 0;
};

}  // namespace zorvane::test
