/*
 * Checks the test fixture itself: which globals and protocols each option gives, that the globals
 * are cleared afterwards, that assertion reports travel from DebugAssert through the debug port to
 * the UART and back out as text, and that an allocation can be made to fail on demand. Each test
 * builds its own UnitTestMachine, and those that read reports initialize the debug port first.
 */
#include "Tests/Support/UnitTestMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Library/DebugPort/DebugPort.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/Pool.h"

namespace zorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Two processors with only their ratio set; all else keeps the description's defaults.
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

// The inner scope ends the machine's life early, so that the checks after it see what the
// destructor leaves behind.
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

// The two flags say which globals must be non-null: system_tables covers gImageHandle, gST, gBS
// and gRT, and hii_and_hobs the three HII pointers.
struct GlobalsCase {
  const char* name;
  UnitTestMachineOptions options;
  bool system_tables;
  bool hii_and_hobs;
};

// Tests of the start-up steps rely on the globals a step sets being null until it runs.
TEST(UnitTestMachineTest, OptionsChooseTheGlobalsAndProtocols) {
  const GlobalsCase cases[] = {
      {"all", {}, true, true},
      {"system tables", {.firmware_globals = FirmwareGlobals::kSystemTables}, true, false},
      {"none", {.firmware_globals = FirmwareGlobals::kNone}, false, false},
      {"all without HII protocols", {.hii_protocols = false}, true, false},
  };
  for (const GlobalsCase& c : cases) {
    UnitTestMachine machine(TwoProcessorMachine(), c.options);
    EXPECT_EQ(gImageHandle != nullptr, c.system_tables) << c.name;
    EXPECT_EQ(gST != nullptr, c.system_tables) << c.name;
    EXPECT_EQ(gBS != nullptr, c.system_tables) << c.name;
    EXPECT_EQ(gRT != nullptr, c.system_tables) << c.name;
    EXPECT_EQ(gHiiString != nullptr, c.hii_and_hobs) << c.name;
    EXPECT_EQ(gHiiDatabase != nullptr, c.hii_and_hobs) << c.name;
    EXPECT_EQ(gHiiConfigRouting != nullptr, c.hii_and_hobs) << c.name;
    // Under kAll the HOB list is set even when the HII protocols are missing, so hii_and_hobs
    // cannot predict it in the last row; only the narrower choices are checked for null.
    if (c.options.firmware_globals != FirmwareGlobals::kAll) {
      EXPECT_EQ(mHobList, nullptr) << c.name;
    }

    // The firmware is asked directly, because the protocols depend on hii_protocols alone: with
    // kNone they are still found although the globals are null.
    for (const EFI_GUID& guid : {EFI_HII_DATABASE_PROTOCOL_GUID, EFI_HII_STRING_PROTOCOL_GUID,
                                 EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID}) {
      void* interface = nullptr;
      EXPECT_EQ(machine.Firmware().LocateProtocol(&guid, nullptr, &interface),
                c.options.hii_protocols ? EFI_SUCCESS : EFI_NOT_FOUND)
          << c.name;
    }
  }
}

TEST(UnitTestMachineTest, AssertionReportsReachTheUartAndAreExtracted) {
  UnitTestMachine machine(TwoProcessorMachine());
  ASSERT_EQ(InitializeDebugPort(), EFI_SUCCESS);
  EXPECT_THAT(machine.AssertionLines(), IsEmpty());
  DebugAssert("Collector.cpp", 42, "IioUds");
  EXPECT_THAT(machine.AssertionLines(), ElementsAre("ASSERT Collector.cpp(42): IioUds"));
  // DebugAssert also raises a breakpoint, which the simulated hardware counts while the test runs
  // on.
  EXPECT_EQ(machine.Hardware().Traps().BreakpointCount(), 1u);
}

// Taking moves a mark forward and removes nothing: the second call finds no new output, the third
// sees only the report sent since, and AssertionLines still counts all 3.
TEST(UnitTestMachineTest, TakesEachAssertionOnce) {
  UnitTestMachine machine(TwoProcessorMachine());
  ASSERT_EQ(InitializeDebugPort(), EFI_SUCCESS);
  DebugAssert("Collector.cpp", 42, "IioUds");
  DebugAssert("Collector.cpp", 43, "PlatformInfo != ((void *) 0)");
  EXPECT_THAT(machine.TakeAssertions(), ElementsAre("IioUds", "PlatformInfo != ((void *) 0)"));
  EXPECT_THAT(machine.TakeAssertions(), IsEmpty());

  DebugAssert("Pool.cpp", 7, "!EFI_ERROR (Status)");
  EXPECT_THAT(machine.TakeAssertions(), ElementsAre("!EFI_ERROR (Status)"));
  EXPECT_EQ(machine.AssertionLines().size(), 3u);
}

// The allocation made before the request must not count. Of the calls after it, the first succeeds
// and the second returns null, so only two blocks need releasing to bring live_blocks back to 0.
TEST(UnitTestMachineTest, FailsTheAllocationCountedFromNow) {
  UnitTestMachine machine(TwoProcessorMachine());
  void* first = PoolAllocate(8);
  ASSERT_NE(first, nullptr);
  machine.FailAllocationFromNow(2);
  void* second = PoolAllocate(8);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(PoolAllocate(8), nullptr);
  PoolRelease(second);
  PoolRelease(first);
  EXPECT_EQ(machine.Pool().Statistics().live_blocks, 0u);
}

// The sample holds the near misses. "ASSERT_EFI_ERROR" has an underscore where the prefix has a
// space, so it is no report; the A.cpp line loses its carriage return; the B.cpp line counts
// although no newline ends it. "ASSERT without a location" is a report line but yields no
// expression, hence three lines and two expressions.
TEST(UnitTestMachineTest, ExtractsOnlyAssertionLines) {
  constexpr std::string_view kOutput =
      "\nASSERT_EFI_ERROR (Status = Not Found)\nASSERT A.cpp(1): x\r\n"
      "The mNumberofCpus in Zorvane is 2\nASSERT without a location\nASSERT B.cpp(2): y";
  EXPECT_THAT(UnitTestMachine::ExtractAssertionLines(kOutput),
              ElementsAre("ASSERT A.cpp(1): x", "ASSERT without a location", "ASSERT B.cpp(2): y"));
  EXPECT_THAT(UnitTestMachine::ExtractAssertionExpressions(kOutput), ElementsAre("x", "y"));
  EXPECT_THAT(UnitTestMachine::ExtractAssertionLines(""), IsEmpty());
  EXPECT_THAT(UnitTestMachine::ExtractAssertionExpressions(""), IsEmpty());
}

}  // namespace
}  // namespace zorvane::test
