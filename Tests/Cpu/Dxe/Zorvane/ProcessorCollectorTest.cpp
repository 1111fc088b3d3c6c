// CollectProcessorRecord on single processors of a simulated machine: each writes its own values
// behind the prefixes of its own row, and a processor without a valid number writes nothing.
#include "Cpu/Dxe/Zorvane/ProcessorCollector.h"

#include <gtest/gtest.h>

#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Tests/Cpu/Dxe/Zorvane/CollectorTables.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"

namespace zorvane::test {
namespace {

// Compared as exact text with what TakeAssertions returns, so rewording the asserted expression
// fails the test. An EFI error status has its top bit set and therefore reads as negative once
// cast to INTN.
constexpr const char* kWhoAmIFailure = "!(((INTN)(RETURN_STATUS)(Status)) < 0)";

// The first and third processors differ in every value set here, so a value taken from the wrong
// processor shows up in the rows.
sim::MachineDescription ThreeDistinctProcessors() {
  sim::ProcessorDescription bootstrap = TestProcessor(20);
  // The low four bits of the signature are the stepping: 0x000806F8 gives "8" here, and 0x000606AB
  // gives "B" for the third processor.
  bootstrap.cpuid_signature = 0x000806F8;
  bootstrap.platform_id = 0x8000000000000001;  // bit 63 set: still 16 hex digits, no sign
  bootstrap.microcode_revision = 0x2B000461;
  sim::ProcessorDescription second = TestProcessor(25);
  sim::ProcessorDescription third = TestProcessor(30, 50);
  third.cpuid_signature = 0x000606AB;
  third.platform_id = 0x0000000000000010;
  third.microcode_revision = 0x0D000002;
  return TestMachineDescription({bootstrap, second, third});
}

TEST(ProcessorCollectorTest, WritesTheExecutingProcessorsValuesBehindItsOwnRowsPrefixesOnly) {
  DriverTestMachine machine(ThreeDistinctProcessors());
  // The collector gets its processor number through this global, so it must point at this
  // machine's protocol before the first CollectOn.
  mMpService = machine.Firmware().MpServices()->Protocol();
  CollectorTables tables(3);

  CollectOn(0);
  // Processor 1 is left out on purpose: its row lies between the two written ones and would show a
  // write that strays from either.
  CollectOn(2);

  EXPECT_EQ(tables.Row(kCpuNameTable, 0), u"0");
  EXPECT_EQ(tables.Row(kSteppingTable, 0), u"8");
  EXPECT_EQ(tables.Row(kCpuidTable, 0), u"000806F8");
  EXPECT_EQ(tables.Row(kPlatformIdTable, 0), u"8000000000000001");
  EXPECT_EQ(tables.Row(kMicrocodeTable, 0), u"2B000461");
  // Ratio 20 stands for 2000 MHz, written in decimal and padded with zeros to eight digits.
  EXPECT_EQ(tables.Row(kCoreFreqTable, 0), u"00002000");
  EXPECT_EQ(tables.Row(kActualFreqTable, 0), u"00002000");
  EXPECT_EQ(tables.Row(kLlcSizeTable, 0), u"2.0");

  EXPECT_EQ(tables.Row(kCpuNameTable, 2), u"2");
  EXPECT_EQ(tables.Row(kSteppingTable, 2), u"B");
  EXPECT_EQ(tables.Row(kCpuidTable, 2), u"000606AB");
  EXPECT_EQ(tables.Row(kPlatformIdTable, 2), u"0000000000000010");
  EXPECT_EQ(tables.Row(kMicrocodeTable, 2), u"0D000002");
  EXPECT_EQ(tables.Row(kCoreFreqTable, 2), u"00003000");
  // 30 x 50 % APERF ticks over the reference of ratio 20: 75 % of 3000 MHz.
  EXPECT_EQ(tables.Row(kActualFreqTable, 2), u"00002250");
  EXPECT_EQ(tables.Row(kLlcSizeTable, 2), u"2.0");

  EXPECT_TRUE(tables.RowsUnwritten(1)) << "processor 1 never ran";
  EXPECT_TRUE(tables.GuardsIntact());
  EXPECT_EQ(machine.TakeAssertions(), std::vector<std::string>{});
}

TEST(ProcessorCollectorTest, ProcessorNumbersFromTenThousandKeepTheirFirstFourDigits) {
  // One more than the highest number used below, 12345, so that this processor and its row exist.
  constexpr size_t kProcessors = 12346;
  DriverTestMachine machine(
      TestMachineDescription(std::vector<sim::ProcessorDescription>(kProcessors, TestProcessor(24))));
  mMpService = machine.Firmware().MpServices()->Protocol();
  CollectorTables tables(kProcessors);

  // 9999 is the last number that fits in four digits and 10000 the first that does not. 12345
  // shows which end is cut: the row reads "1234", not "2345".
  for (const uint32_t processor : {9999u, 10000u, 12345u}) {
    CollectOn(processor);
  }
  EXPECT_EQ(tables.Row(kCpuNameTable, 9999), u"9999");
  EXPECT_EQ(tables.Row(kCpuNameTable, 10000), u"1000");
  EXPECT_EQ(tables.Row(kCpuNameTable, 12345), u"1234");
  EXPECT_TRUE(tables.GuardsIntact());
}

TEST(ProcessorCollectorTest, NumberBeyondTheTablesWritesNoRow) {
  DriverTestMachine machine(TestMachineDescription(
      std::vector<sim::ProcessorDescription>(4, TestProcessor(24))));
  mMpService = machine.Firmware().MpServices()->Protocol();
  CollectorTables tables(2);  // fewer rows than processors: numbers 2 and 3 have none

  // With two rows, 2 is the first number past the end, where a bound check that is off by one
  // would let a write through.
  CollectOn(2);
  CollectOn(3);

  EXPECT_TRUE(tables.RowsUnwritten(0));
  EXPECT_TRUE(tables.RowsUnwritten(1));
  EXPECT_TRUE(tables.GuardsIntact()) << "a row past the table was written";
  // A number without a row is passed over silently, whereas a failing WhoAmI is reported.
  EXPECT_EQ(machine.TakeAssertions(), std::vector<std::string>{});
}

// MP services whose WhoAmI fails; the collector calls nothing else on them.
EFI_STATUS EFIAPI FailingWhoAmI(EFI_MP_SERVICES_PROTOCOL*, UINTN* ProcessorNumber) {
  *ProcessorNumber = 0;
  // The number stored above is 0, a valid row, so a collector that ignored this status would write
  // into row 0 and be noticed.
  return EFI_DEVICE_ERROR;
}

TEST(ProcessorCollectorTest, FailedWhoAmIIsReportedAndWritesNoRow) {
  DriverTestMachine machine(TestMachineDescription({TestProcessor(24), TestProcessor(24)}));
  // A copy, so that replacing WhoAmI leaves the machine's own protocol as it was.
  EFI_MP_SERVICES_PROTOCOL failing = *machine.Firmware().MpServices()->Protocol();
  failing.WhoAmI = FailingWhoAmI;
  mMpService = &failing;
  CollectorTables tables(2);

  CollectOn(0);

  // The whole list is compared: exactly one report, with nothing asserted after it.
  EXPECT_EQ(machine.TakeAssertions(), std::vector<std::string>{kWhoAmIFailure});
  EXPECT_TRUE(tables.RowsUnwritten(0)) << "the number WhoAmI left behind was used";
  EXPECT_TRUE(tables.RowsUnwritten(1));
}

}  // namespace
}  // namespace zorvane::test
