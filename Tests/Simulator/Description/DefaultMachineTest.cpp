// The built-in machine is what `zorvane simulate` boots without --machine: a realistic two-socket
// server on which every line of the page shows a value the driver read or measured. These are
// the properties that make it that machine, whatever its numbers; that the driver boots on it
// and shows exactly what it implies is ZorvaneDriverBootTest's.
#include "Simulator/Description/DefaultMachine.h"

#include <gtest/gtest.h>

#include <set>

namespace zorvane::sim {
namespace {

constexpr uint64_t kReferenceClockHz = 100'000'000;  // the bus clock behind MSR_PLATFORM_INFO

const MachineDescription& Default() {
  static const MachineDescription description = DefaultMachineDescription();
  return description;
}

bool SamePart(const ProcessorDescription& a, const ProcessorDescription& b) {
  return a.cpuid_signature == b.cpuid_signature && a.microcode_revision == b.microcode_revision &&
         a.platform_id == b.platform_id && a.nominal_ratio == b.nominal_ratio;
}

TEST(DefaultMachineTest, IsOnePartOnTwoEqualSocketsOfSeveralThreadsEach) {
  const auto& processors = Default().processors;
  ASSERT_GE(processors.size(), 4u);
  ASSERT_EQ(processors.size() % 2, 0u);
  for (const ProcessorDescription& processor : processors) {
    EXPECT_TRUE(SamePart(processor, processors.front()));
    EXPECT_TRUE(processor.enabled) << "every processor runs the collector";
  }
}

// The first socket runs at its nominal clock and the second, as a whole, below it: the page then
// shows the measured frequency both equal to the nominal one and apart from it.
TEST(DefaultMachineTest, ItsSecondSocketRunsBelowTheNominalClock) {
  const auto& processors = Default().processors;
  const size_t per_socket = processors.size() / 2;
  std::set<uint32_t> first_socket, second_socket;
  for (size_t index = 0; index < processors.size(); ++index) {
    (index < per_socket ? first_socket : second_socket).insert(processors[index].effective_percent);
  }
  EXPECT_EQ(first_socket, std::set<uint32_t>{100});
  ASSERT_EQ(second_socket.size(), 1u);
  EXPECT_GT(*second_socket.begin(), 0u);
  EXPECT_LT(*second_socket.begin(), 100u);
}

// The simulated processors have the MSRs of Intel's family 6 parts (MSR_PLATFORM_INFO among
// them), so the default part is one: a signature with its reserved bits clear (Intel SDM Vol. 2A,
// CPUID leaf 1 EAX: 31:28 and 15:14), an IA32_PLATFORM_ID with only its platform field (52:50),
// a loaded microcode update, a nominal clock of a server part, and the invariant TSC running at
// that nominal clock (SDM Vol. 3B, "Time-Stamp Counter").
TEST(DefaultMachineTest, ItsPartIsAnIntelFamilySixServerProcessor) {
  const ProcessorDescription& part = Default().processors.front();
  EXPECT_EQ(part.cpuid_signature & 0xF000C000u, 0u);
  EXPECT_EQ((part.cpuid_signature >> 8) & 0xF, 6u) << "family";
  EXPECT_NE(part.cpuid_signature & 0xFFu, 0u) << "model and stepping";
  EXPECT_EQ(part.platform_id & ~(uint64_t{7} << 50), 0u);
  EXPECT_NE(part.platform_id, 0u) << "so that the line shows the field";
  EXPECT_NE(part.microcode_revision, 0u);
  EXPECT_GE(part.nominal_ratio, 10) << "at least 1 GHz";
  EXPECT_LE(part.nominal_ratio, 50) << "at most 5 GHz";
  EXPECT_EQ(Default().tsc_frequency_hz, part.nominal_ratio * kReferenceClockHz);
}

// Nothing the driver reads is missing and nothing is injected: the MP services and both platform
// records are there, the LLC register encodes one of the sizes the page names (bits 11:9 from 0
// to 4; 5 to 7 would show "0.0"), and the firmware does not hold the TSC frequency yet, so the
// driver measures it as it does on most boards.
TEST(DefaultMachineTest, GivesTheDriverEverythingItReadsAndInjectsNoFault) {
  const MachineDescription& machine = Default();
  EXPECT_TRUE(machine.mp_services_present);
  EXPECT_TRUE(machine.platform_records.iio_uds_present);
  EXPECT_TRUE(machine.platform_records.platform_info_present);
  EXPECT_LE((machine.llc_register >> 9) & 7, 4);
  EXPECT_FALSE(machine.tsc_frequency_in_configuration_table);
  EXPECT_FALSE(machine.faults.fail_allocation.has_value());
}

}  // namespace
}  // namespace zorvane::sim
