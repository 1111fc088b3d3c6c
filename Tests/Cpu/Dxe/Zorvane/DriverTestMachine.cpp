/*
 * Puts the driver's module globals into a known state around each test machine. The constructor
 * clears them, then runs the start-up steps and expects success from each, unless the test keeps
 * those steps for itself. The globals outlive any one machine, so the destructor clears them
 * again.
 */
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"

#include <gtest/gtest.h>

#include <string>

#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Library/DebugPort/DebugPort.h"
#include "Library/DebugPort/DebugPortWait.h"
#include "Platform/Firmware.h"
#include "Platform/TscTimer.h"

namespace zorvane::test {

sim::ProcessorDescription TestProcessor(uint8_t nominal_ratio, uint32_t effective_percent) {
  sim::ProcessorDescription processor;
  // The expected stepping is the low four bits of this signature, here 6.
  processor.cpuid_signature = 0x000606A6;
  processor.platform_id = 0x0004000000000000;
  processor.microcode_revision = 0x0D000390;
  processor.nominal_ratio = nominal_ratio;
  processor.effective_percent = effective_percent;
  return processor;
}

sim::MachineDescription TestMachineDescription(std::vector<sim::ProcessorDescription> processors) {
  sim::MachineDescription description;
  description.name = "driver test machine";
  description.processors = std::move(processors);
  description.platform_records.iio_uds_present = true;
  description.platform_records.platform_info_present = true;
  description.platform_records.platform_info_bus = 0x7E;
  description.llc_register = 3 << 9;  // LLC size code 3: "2.0"
  // The expected frequencies need a whole-MHz TSC: at 2400 ticks per microsecond, a 100 us sample
  // waits for 240,000 ticks and counts as 101 us.
  description.tsc_frequency_hz = 2'400'000'000;
  return description;
}

void ResetDriverGlobals() {
  mMpService = nullptr;
  mNumberofCpus = 0;
  mTotalCpuString = nullptr;
  for (CHAR16** table : {&mCpuNameTable, &mPlatformIdTable, &mSteppingTable, &mMicrocodeTable,
                         &mCpuidTable, &mCoreFreqTable, &mActualFreqTable, &mLlcSizeTable}) {
    *table = nullptr;
  }
  // A processor measures the reference only while it is 0, so a leftover value would scale the
  // next machine's frequencies.
  mMperfReference = 0;
  mDebugPortStalled = false;
  ClearFirmwareGlobals();
}

// The firmware globals start null: it is the start-up steps (or the image entry) that set them.
DriverTestMachine::DriverTestMachine(sim::MachineDescription description, StartUp start_up)
    : UnitTestMachine(std::move(description), {.firmware_globals = FirmwareGlobals::kNone}) {
  // Comes before the early return, so both start-up modes begin from cleared globals.
  ResetDriverGlobals();
  if (start_up == StartUp::kLeaveToTheTest) {
    return;
  }
  // The image entry's start-up steps; their own tests live with the platform layer.
  EXPECT_EQ(InitializeDebugPort(), EFI_SUCCESS);
  EXPECT_EQ(InitializeBootServicesTable(Firmware().ImageHandle(), Firmware().SystemTable()),
            EFI_SUCCESS);
  EXPECT_EQ(InitializeRuntimeServicesTable(Firmware().SystemTable()), EFI_SUCCESS);
  EXPECT_EQ(InitializeHiiServices(), EFI_SUCCESS);
  EXPECT_EQ(InitializeHobList(), EFI_SUCCESS);
  EXPECT_EQ(InitializeTscFrequency(), EFI_SUCCESS);
  EXPECT_EQ(TakeAssertions(), std::vector<std::string>{}) << "start-up reported a problem";
}

// Runs before the base class is destroyed, so the globals are cleared while the machine still
// exists.
DriverTestMachine::~DriverTestMachine() { ResetDriverGlobals(); }

}  // namespace zorvane::test
