// The Arch* primitives reach the active hardware, on the executing processor, and refuse to run
// without one.
#include "Platform/Arch/ArchPrimitives.h"

#include <gtest/gtest.h>

#include "Simulator/Hardware/SimulatedHardware.h"

namespace zorvane::sim {
namespace {

// The two processors differ in signature and in nominal ratio, so a value read back tells which of
// them answered. The tests below hard-code numbers from here, so a change here must be carried
// into them.
MachineDescription TwoProcessorMachine() {
  MachineDescription description;
  description.name = "two processors";
  description.processors.push_back({.cpuid_signature = 0x50654, .nominal_ratio = 20});
  description.processors.push_back({.cpuid_signature = 0x50657, .nominal_ratio = 22});
  // 2,000,000,000 ticks a second is 2000 ticks a microsecond, the figure the pause test multiplies
  // by.
  description.tsc_frequency_hz = 2'000'000'000;
  description.pcie_base = 0x80000000;
  description.lpc_bridge.acpi_base = 0x0500;
  return description;
}

class ArchPrimitivesTest : public ::testing::Test {
 protected:
  // The order of these three members matters: each is built from the one above it, and destruction
  // runs in reverse, so the hardware stops being active before it is destroyed.
  MachineDescription description_ = TwoProcessorMachine();
  SimulatedHardware hardware_{description_};
  ScopedActiveHardware active_{hardware_};
};

TEST_F(ArchPrimitivesTest, ProcessorInstructionsRunOnTheExecutingProcessor) {
  EXPECT_EQ(ArchCpuid(1).Eax, 0x50654u);
  {
    ScopedExecutingProcessor on_second(1);
    EXPECT_EQ(ArchCpuid(1).Eax, 0x50657u);
    // The ratio is compared in place, in bits 15:8: 22 << 8 is 0x1600, where the first processor's
    // 20 would give 0x1400.
    EXPECT_EQ(ArchReadMsr(0xCE) & 0xFF00, 22u << 8);
    ArchWriteMsr(0xE8, 5);
  }
  EXPECT_EQ(ExecutingProcessorIndex(), 0u);
  // The write must show on processor 1 and leave processor 0 at zero; checking one alone would not
  // reveal a register shared by both.
  EXPECT_EQ(hardware_.Processor(1).PeekMsr(0xE8), 5u);
  EXPECT_EQ(hardware_.Processor(0).PeekMsr(0xE8), 0u);
}

TEST_F(ArchPrimitivesTest, PauseIsOneMicrosecondOfTsc) {
  const UINT64 start = ArchReadTsc();
  for (int pause = 0; pause < 3; ++pause) {
    ArchPause();
  }
  EXPECT_EQ(ArchReadTsc() - start, 3u * 2000u);
  EXPECT_EQ(hardware_.Clock().NowMicroseconds(), 3u);
}

TEST_F(ArchPrimitivesTest, PortsAndWindowReachTheSameConfigurationRegister) {
  // 0x8000F840 selects bus 0, device 31, function 0, register 0x40: bit 31 enables the access and
  // 31 << 11 is 0xF800.
  ArchIoWrite32(0xCF8, 0x8000F840);
  EXPECT_EQ(ArchIoRead16(0xCFC) & 0xFF80, 0x0500);
  // The memory window spaces devices 1 << 15 bytes apart, so device 31 starts 0xF8000 above the
  // base and the register is at 0x800F8040.
  EXPECT_EQ(ArchMmioRead16(0x80000000 + (31u << 15) + 0x40) & 0xFF80, 0x0500);
  ArchMmioWrite16(0x80000000 + (31u << 15) + 0x40, 0x0480);
  EXPECT_EQ(hardware_.Lpc().AcpiIoBase(), 0x0480);
  EXPECT_TRUE(hardware_.Faults().Empty()) << hardware_.Faults().Describe();
}

TEST_F(ArchPrimitivesTest, UnclaimedPortsAndAddressesFloat) {
  EXPECT_EQ(ArchIoRead8(0x80), 0xFF);
  EXPECT_EQ(ArchIoRead32(0x1000), 0xFFFFFFFFu);
  // The two port reads above must leave no fault behind, so the single fault counted below can
  // come only from the memory read.
  EXPECT_TRUE(hardware_.Faults().Empty());
  EXPECT_EQ(ArchMmioRead32(0x1000), 0xFFFFFFFFu);
  ASSERT_EQ(hardware_.Faults().Faults().size(), 1u);
  EXPECT_EQ(hardware_.Faults().Faults()[0].kind, FaultKind::kUnmappedMemory);
}

TEST_F(ArchPrimitivesTest, BreakpointIsCountedAndReturns) {
  ArchBreakpoint();
  ArchBreakpoint();
  EXPECT_EQ(hardware_.Traps().BreakpointCount(), 2u);
}

TEST_F(ArchPrimitivesTest, DeadLoopRunsTheInstalledHandler) {
  std::vector<uint32_t> stopped;
  hardware_.Traps().SetDeadLoopHandler([&](uint32_t processor) { stopped.push_back(processor); });
  // The handler must be told the executing processor, so the test moves to processor 1; reporting
  // the default 0 would fail.
  ScopedExecutingProcessor on_second(1);
  ArchDeadLoop();
  EXPECT_EQ(stopped, std::vector<uint32_t>{1});
}

TEST_F(ArchPrimitivesTest, DeadLoopAbortsByDefault) {
  EXPECT_DEATH(ArchDeadLoop(), "entered the dead loop");
}

TEST(ArchPrimitivesWithoutMachineTest, RefuseToRunWithoutActiveHardware) {
  EXPECT_DEATH(ArchCpuid(0), "ArchCpuid executed with no active simulated hardware");
  EXPECT_DEATH(ArchIoRead8(0x3F8), "ArchIoRead8 executed with no active simulated hardware");
}

TEST(ArchPrimitivesWithoutMachineTest, RefuseToRunOnAProcessorTheMachineLacks) {
  const MachineDescription description = TwoProcessorMachine();
  SimulatedHardware hardware(description);
  ScopedActiveHardware active(hardware);
  // Two processors have indexes 0 and 1, so 2 is the first index out of range. Selecting it is
  // accepted here; the refusal is expected when a primitive runs.
  ScopedExecutingProcessor on_missing(2);
  EXPECT_DEATH(ArchReadTsc(), "ArchReadTsc executed on processor 2 of a machine with 2");
}

}  // namespace
}  // namespace zorvane::sim
