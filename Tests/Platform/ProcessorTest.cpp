// Processor operations on a simulated processor.
#include "Platform/Processor.h"

#include <gtest/gtest.h>

#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

constexpr UINT32 IA32_PLATFORM_ID = 0x17;
constexpr UINT32 IA32_MPERF = 0xE7;

sim::MachineDescription Machine() {
  sim::MachineDescription description = PlatformTestMachine();
  // Differs from the signature that PlatformTestMachine sets, so the CPUID test can only pass with
  // the value given here.
  description.processors[0].cpuid_signature = 0x000606A6;
  // Both halves are non-zero, so a low read that failed to drop the upper 32 bits would show.
  description.processors[0].platform_id = 0x0012345600000007ULL;
  return description;
}

TEST(ProcessorTest, CpuidFillsOnlyTheCellsGiven) {
  SimulatedPlatform platform(Machine());
  // Taken directly from the simulated processor, as the reference for the registers that the
  // description does not spell out.
  const sim::CpuidRegisters expected = platform.Hardware().Processor(0).Cpuid(1);

  UINT32 eax = 0;
  UINT32 ebx = 0;
  UINT32 ecx = 0;
  UINT32 edx = 0;
  CpuidQuery(1, &eax, &ebx, &ecx, &edx);
  EXPECT_EQ(eax, 0x000606A6u);
  EXPECT_EQ(ebx, expected.ebx);
  EXPECT_EQ(ecx, expected.ecx);
  EXPECT_EQ(edx, expected.edx);

  UINT32 only_eax = 0;
  CpuidQuery(1, &only_eax, nullptr, nullptr, nullptr);
  EXPECT_EQ(only_eax, 0x000606A6u);
  // There is no result to check: the call only has to return without writing through a null
  // pointer.
  CpuidQuery(1, nullptr, nullptr, nullptr, nullptr);
}

TEST(ProcessorTest, ModelSpecificRegisters) {
  SimulatedPlatform platform(Machine());
  EXPECT_EQ(MsrRead(IA32_PLATFORM_ID), 0x0012345600000007ULL);
  EXPECT_EQ(MsrReadLow(IA32_PLATFORM_ID), 0x00000007u);
  EXPECT_EQ(MsrWrite(IA32_MPERF, 0), 0u);
  EXPECT_EQ(MsrRead(IA32_MPERF), 0u);
  // An access to a register the processor lacks would be recorded as a fault, so an empty list
  // shows that both registers exist.
  EXPECT_TRUE(platform.Hardware().Faults().Empty()) << platform.Hardware().Faults().Describe();
}

TEST(ProcessorTest, PauseAdvancesTheCounterItReads) {
  SimulatedPlatform platform(Machine());
  const UINT64 before = TscRead();
  SpinPause();
  // One microsecond of the machine's 2.4 GHz counter.
  EXPECT_EQ(TscRead() - before, 2400u);
}

}  // namespace
}  // namespace zorvane::test
