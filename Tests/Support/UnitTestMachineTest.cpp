#include "Tests/Support/UnitTestMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Library/DebugPort/DebugPort.h"
#include "Platform/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/Pool.h"

namespace zorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

sim::MachineDescription TwoProcessorMachine() {
  sim::MachineDescription description;
  description.processors.resize(2);
  description.processors[0].nominal_ratio = 20;
  description.processors[1].nominal_ratio = 20;
  // COM A decoded at 0x3F8, so that the debug port's bytes reach the UART.
  description.lpc_bridge.decode_enables = 0x0001;
  description.super_io.uart_a_activate = 0x01;
  return description;
}

TEST(UnitTestMachineTest, DriverGlobalsPointAtTheSimulatedTables) {
  {
    UnitTestMachine machine(TwoProcessorMachine());
    EXPECT_EQ(gST, machine.Firmware().SystemTable());
    EXPECT_EQ(gBS, machine.Firmware().SystemTable()->BootServices);
    EXPECT_EQ(gRT, machine.Firmware().SystemTable()->RuntimeServices);
    EXPECT_EQ(gImageHandle, machine.Firmware().ImageHandle());
    EXPECT_EQ(gHiiDatabase, machine.Hii().DatabaseProtocol());
    EXPECT_EQ(gHiiString, machine.Hii().StringProtocol());
    EXPECT_NE(gHiiConfigRouting, nullptr);
    EXPECT_EQ(mHobList, machine.Firmware().Hobs().Data());

    // Driver code reaches the simulated pool through them.
    void* buffer = PoolAllocate(16);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(machine.Firmware().Pool().Statistics().live_blocks, 1u);
    PoolRelease(buffer);
    EXPECT_EQ(machine.Firmware().Pool().Statistics().live_blocks, 0u);
  }
  EXPECT_EQ(gST, nullptr);
  EXPECT_EQ(gBS, nullptr);
  EXPECT_EQ(gHiiDatabase, nullptr);
  EXPECT_EQ(mHobList, nullptr);
}

TEST(UnitTestMachineTest, AssertionReportsReachTheUartAndAreExtracted) {
  UnitTestMachine machine(TwoProcessorMachine());
  ASSERT_EQ(InitializeDebugPort(), EFI_SUCCESS);
  EXPECT_THAT(machine.AssertionLines(), IsEmpty());
  DebugAssert("Collector.cpp", 42, "IioUds");
  EXPECT_THAT(machine.AssertionLines(), ElementsAre("ASSERT Collector.cpp(42): IioUds"));
  EXPECT_EQ(machine.Hardware().Traps().BreakpointCount(), 1u);
}

TEST(UnitTestMachineTest, ExtractsOnlyAssertionLines) {
  EXPECT_THAT(UnitTestMachine::ExtractAssertionLines(
                  "\nASSERT_EFI_ERROR (Status = Not Found)\nASSERT A.cpp(1): x\r\n"
                  "The mNumberofCpus in Zorvane is 2\nASSERT B.cpp(2): y"),
              ElementsAre("ASSERT A.cpp(1): x", "ASSERT B.cpp(2): y"));
  EXPECT_THAT(UnitTestMachine::ExtractAssertionLines(""), IsEmpty());
}

}  // namespace
}  // namespace zorvane::test
