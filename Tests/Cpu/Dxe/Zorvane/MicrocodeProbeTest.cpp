// The microcode revision: IA32_BIOS_SIGN_ID cleared, CPUID leaf 1, then read.
#include <gtest/gtest.h>

#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Simulator/Hardware/ExecutionContext.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"

namespace zorvane::test {
namespace {

// Runs the probe as the second of two simulated processors with different revisions, then uses the
// returned value and the access log to prove whose revision was read and in which order.
TEST(MicrocodeProbeTest, ClearsTheSignatureRunsCpuidAndReadsTheRevisionOfItsOwnProcessor) {
  sim::ProcessorDescription first = TestProcessor(24);
  first.microcode_revision = 0x0D000390;
  sim::ProcessorDescription second = TestProcessor(24);
  second.microcode_revision = 0xFEDCBA98;
  DriverTestMachine machine(TestMachineDescription({first, second}));
  machine.Hardware().Log().Clear();

  // Processor 1 stays the executing one until the end of the scope; a probe tied to processor 0
  // would return 0x0D000390.
  sim::ScopedExecutingProcessor executing(1);
  EXPECT_EQ(ReadMicrocodeRevision(), 0xFEDCBA98u);

  const std::vector<sim::AccessRecord>& records = machine.Hardware().Log().Records();
  for (const sim::AccessRecord& record : records) {
    EXPECT_EQ(record.processor, 1u) << record;
  }
  // Exactly three accesses are allowed, and the fixed indexes below depend on that count.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].kind, sim::AccessKind::kMsr);
  EXPECT_EQ(records[0].direction, sim::AccessDirection::kWrite);
  EXPECT_EQ(records[0].address, 0x8Bu);
  // The zero must be written before CPUID, which loads the revision into this register; clearing
  // it afterwards would wipe the result.
  EXPECT_EQ(records[0].value, 0u);
  EXPECT_EQ(records[1].kind, sim::AccessKind::kCpuid);
  EXPECT_EQ(records[1].address, 1u);
  EXPECT_EQ(records[2].kind, sim::AccessKind::kMsr);
  EXPECT_EQ(records[2].direction, sim::AccessDirection::kRead);
  EXPECT_EQ(records[2].address, 0x8Bu);
}

}  // namespace
}  // namespace zorvane::test
