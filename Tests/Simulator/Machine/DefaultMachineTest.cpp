/*
 * Pins the values of the built-in machine description by calling DefaultMachineDescription
 * directly and checking the returned data field by field, without constructing or booting a
 * machine.
 */
#include "Simulator/Machine/DefaultMachine.h"

#include <gtest/gtest.h>

namespace zorvane::sim {
namespace {

// The built-in machine is the realistic two-socket server the tool boots without --machine.
TEST(DefaultMachineTest, IsATwoSocketServerWithoutTheTscEntry) {
  const MachineDescription description = DefaultMachineDescription();
  // Fatal on purpose: with an empty list the loop below would check nothing and still pass.
  ASSERT_EQ(description.processors.size(), 96u);
  for (const ProcessorDescription& processor : description.processors) {
    EXPECT_EQ(processor.cpuid_signature, 0x000606A6u);
    EXPECT_EQ(processor.microcode_revision, 0x0D000390u);
    EXPECT_EQ(processor.nominal_ratio, 24);
    // Here, as for the bus and the LLC register below, zero is ruled out but no particular value
    // is fixed.
    EXPECT_NE(processor.platform_id, 0u);
    EXPECT_TRUE(processor.enabled);
  }
  EXPECT_TRUE(description.mp_services_present);
  EXPECT_FALSE(description.tsc_frequency_in_configuration_table);
  EXPECT_TRUE(description.platform_records.iio_uds_present);
  EXPECT_TRUE(description.platform_records.platform_info_present);
  EXPECT_NE(description.platform_records.platform_info_bus, 0);
  EXPECT_NE(description.llc_register, 0);
  EXPECT_FALSE(description.faults.fail_allocation);
}

}  // namespace
}  // namespace zorvane::sim
