// CPUID, the MSRs the driver reads and the counters it measures with.
#include "Simulator/Hardware/SimulatedProcessor.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

struct CounterCase {
  const char* name;
  uint32_t msr;
  uint8_t nominal_ratio;
  uint32_t effective_percent;
  uint64_t tsc_frequency_hz;
  uint64_t elapsed_us;
  uint64_t expected_ticks;
};

class CounterTest : public ::testing::TestWithParam<CounterCase> {};
void PrintTo(const CounterCase& c, std::ostream* out) { *out << c.name; }

// Each counter is cleared, time passes in pauses, and the count equals rate x time exactly.
TEST_P(CounterTest, CountsExactlyOverAnInterval) {
  const CounterCase& c = GetParam();
  MachineDescription description = test::OneProcessorMachine(c.name);
  description.processors[0].nominal_ratio = c.nominal_ratio;
  description.processors[0].effective_percent = c.effective_percent;
  description.tsc_frequency_hz = c.tsc_frequency_hz;
  SimulatedHardware hw(description);
  hw.Clock().Advance(7);  // counters do not depend on when they were cleared
  SimulatedProcessor& processor = hw.Processor(0);

  processor.WriteMsr(c.msr, 0);
  for (uint64_t pause = 0; pause < c.elapsed_us; ++pause) {
    hw.Pause();
  }
  EXPECT_EQ(processor.ReadMsr(c.msr), c.expected_ticks);

  // A written value is where the counter counts on from.
  processor.WriteMsr(c.msr, 1'000'000);
  for (uint64_t pause = 0; pause < c.elapsed_us; ++pause) {
    hw.Pause();
  }
  EXPECT_EQ(processor.ReadMsr(c.msr), 1'000'000 + c.expected_ticks);
  EXPECT_TRUE(hw.Faults().Empty()) << hw.Faults().Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Counters, CounterTest,
    ::testing::Values(
        CounterCase{"TscAt2400MHz", msr::kTimeStampCounter, 24, 100, 2'400'000'000, 100, 240'000},
        CounterCase{"TscOffWholeMHzTruncates", msr::kTimeStampCounter, 24, 100, 1'009'999,
                    100, 100},
        CounterCase{"MperfAtNominalRatio24", msr::kMperf, 24, 100, 2'400'000'000, 100, 240'000},
        CounterCase{"AperfAt75Percent", msr::kAperf, 24, 75, 2'400'000'000, 100, 180'000},
        CounterCase{"AperfAbove100Percent", msr::kAperf, 20, 125, 2'400'000'000, 100, 250'000},
        CounterCase{"MperfStoppedByRatio0", msr::kMperf, 0, 100, 2'400'000'000, 100, 0}),
    [](const auto& info) { return info.param.name; });

TEST(SimulatedProcessorTest, RdtscReadsTheTimeStampCounter) {
  MachineDescription description = test::OneProcessorMachine("rdtsc");
  description.tsc_frequency_hz = 3'000'000'000;
  SimulatedHardware hw(description);
  hw.Clock().Advance(10);
  EXPECT_EQ(hw.Processor(0).ReadTsc(), 30'000u);
  hw.Processor(0).WriteMsr(msr::kTimeStampCounter, 5);
  hw.Pause();
  EXPECT_EQ(hw.Processor(0).ReadTsc(), 5u + 3'000u);
}

enum class Step { kWriteZero, kWriteOther, kCpuidLeaf1, kCpuidLeaf0 };

struct SignatureCase {
  const char* name;
  std::vector<Step> steps;
  uint64_t expected;
};

constexpr uint32_t kRevision = 0x0200005E;
constexpr uint64_t kOtherValue = 0x55;

class BiosSignIdTest : public ::testing::TestWithParam<SignatureCase> {};
void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

TEST_P(BiosSignIdTest, CpuidLeaf1AfterWritingZeroLoadsTheRevision) {
  MachineDescription description = test::OneProcessorMachine(GetParam().name);
  description.processors[0].microcode_revision = kRevision;
  SimulatedHardware hw(description);
  SimulatedProcessor& processor = hw.Processor(0);
  for (Step step : GetParam().steps) {
    switch (step) {
      case Step::kWriteZero:
        processor.WriteMsr(msr::kBiosSignId, 0);
        break;
      case Step::kWriteOther:
        processor.WriteMsr(msr::kBiosSignId, kOtherValue);
        break;
      case Step::kCpuidLeaf1:
        (void)processor.Cpuid(1);
        break;
      case Step::kCpuidLeaf0:
        (void)processor.Cpuid(0);
        break;
    }
  }
  EXPECT_EQ(processor.ReadMsr(msr::kBiosSignId), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BiosSignIdTest,
    ::testing::Values(
        SignatureCase{"WriteZeroThenLeaf1", {Step::kWriteZero, Step::kCpuidLeaf1},
                      uint64_t{kRevision} << 32},
        SignatureCase{"Leaf1WithoutWriteKeepsPowerOnZero", {Step::kCpuidLeaf1}, 0},
        SignatureCase{"WriteZeroWithoutCpuid", {Step::kWriteZero}, 0},
        SignatureCase{"OtherLeafDoesNotLoad", {Step::kWriteZero, Step::kCpuidLeaf0}, 0},
        SignatureCase{"NonZeroWriteIsKept", {Step::kWriteOther, Step::kCpuidLeaf1}, kOtherValue},
        SignatureCase{"LaterNonZeroWriteDisarms",
                      {Step::kWriteZero, Step::kWriteOther, Step::kCpuidLeaf1}, kOtherValue}),
    [](const auto& info) { return info.param.name; });

TEST(SimulatedProcessorTest, IdentityRegistersComeFromTheDescription) {
  MachineDescription description = test::OneProcessorMachine("identity");
  description.processors.push_back({.cpuid_signature = 0x000606A6,
                                    .platform_id = 0x8000000000000001,
                                    .nominal_ratio = 0x1C});
  SimulatedHardware hw(description);
  SimulatedProcessor& processor = hw.Processor(1);

  const CpuidRegisters leaf1 = processor.Cpuid(1);
  EXPECT_EQ(leaf1.eax, 0x000606A6u);
  EXPECT_EQ(leaf1.ebx >> 24, 1u) << "initial APIC ID is the processor number";
  EXPECT_EQ(processor.ReadMsr(msr::kPlatformId), 0x8000000000000001u);
  EXPECT_EQ(processor.ReadMsr(msr::kPlatformInfo), 0x1Cu << 8);

  const CpuidRegisters leaf0 = processor.Cpuid(0);
  char vendor[13] = {};
  for (int index = 0; index < 4; ++index) {
    vendor[index] = static_cast<char>(leaf0.ebx >> (8 * index));
    vendor[4 + index] = static_cast<char>(leaf0.edx >> (8 * index));
    vendor[8 + index] = static_cast<char>(leaf0.ecx >> (8 * index));
  }
  EXPECT_STREQ(vendor, "GenuineIntel");
  EXPECT_TRUE(hw.Faults().Empty()) << hw.Faults().Describe();
}

TEST(SimulatedProcessorTest, UnknownAndReadOnlyMsrsRaiseGeneralProtection) {
  MachineDescription description = test::OneProcessorMachine("faults");
  description.processors[0].nominal_ratio = 20;
  SimulatedHardware hw(description);
  SimulatedProcessor& processor = hw.Processor(0);

  EXPECT_EQ(processor.ReadMsr(0x1B), 0u);
  processor.WriteMsr(msr::kPlatformInfo, 0);
  processor.WriteMsr(msr::kPlatformId, 0);

  ASSERT_EQ(hw.Faults().Faults().size(), 3u);
  for (const HardwareFault& fault : hw.Faults().Faults()) {
    EXPECT_EQ(fault.kind, FaultKind::kGeneralProtection);
  }
  EXPECT_EQ(hw.Faults().Faults()[0].message, "#GP: RDMSR of MSR 0x1B");
  EXPECT_EQ(processor.ReadMsr(msr::kPlatformInfo), 20u << 8) << "a refused write changes nothing";
}

}  // namespace
}  // namespace zorvane::sim
