// CPUID, the MSRs the driver reads and the counters it measures with.
#include "Simulator/Hardware/SimulatedProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

// One row of the rate table. The expected count is a literal rather than a formula, so an error in
// the simulator's arithmetic cannot be repeated here and cancel out.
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
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CounterCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const CounterCase& c, std::ostream* out) { *out << c.name; }

// Each counter is cleared, time passes in pauses, and the count equals rate x time exactly.
TEST_P(CounterTest, CountsExactlyOverAnInterval) {
  const CounterCase& c = GetParam();
  MachineDescription description = test::OneProcessorMachine(c.name);
  // The ratio and percentage feed the MPERF and APERF rows, while the TSC rows depend on
  // tsc_frequency_hz. They are set for every row so that one test body serves all three counters.
  description.processors[0].nominal_ratio = c.nominal_ratio;
  description.processors[0].effective_percent = c.effective_percent;
  description.tsc_frequency_hz = c.tsc_frequency_hz;
  SimulatedHardware hw(description);
  hw.Clock().Advance(7);  // counters do not depend on when they were cleared
  SimulatedProcessor& processor = hw.Processor(0);

  processor.WriteMsr(c.msr, 0);
  // One pause is one microsecond of simulated time, so elapsed_us passes of the loop make up the
  // interval. Going in single steps also shows that nothing is lost or gained between steps.
  for (uint64_t pause = 0; pause < c.elapsed_us; ++pause) {
    hw.Pause();
  }
  // An exact comparison works because the RDMSR itself takes no simulated time. At 2400 ticks per
  // microsecond even one extra microsecond would show.
  EXPECT_EQ(processor.ReadMsr(c.msr), c.expected_ticks);

  // A written value is where the counter counts on from.
  processor.WriteMsr(c.msr, 1'000'000);
  // The same interval again, now from a non-zero start. For TscAt2400MHz the final value is
  // 1,000,000 + 240,000 = 1,240,000, and with ratio 0 it stays at 1,000,000.
  for (uint64_t pause = 0; pause < c.elapsed_us; ++pause) {
    hw.Pause();
  }
  EXPECT_EQ(processor.ReadMsr(c.msr), 1'000'000 + c.expected_ticks);
  EXPECT_TRUE(hw.Faults().Empty()) << hw.Faults().Describe();
}

// The ratio counts in steps of 100 MHz, so ratio 24 gives 2400 ticks per microsecond and 240,000
// in 100 microseconds. APERF scales that by the percentage: 240,000 x 75% = 180,000, and for ratio
// 20 at 125% it is 200,000 x 1.25 = 250,000. At 1,009,999 Hz the exact count is 100.9999, which
// must be cut to 100 and not rounded to 101.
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

// RDTSC and the MSR must be two views of one counter. At 3 GHz, 10 microseconds give 30,000 ticks;
// after a WRMSR of 5, one pause gives 5 + 3,000.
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

// The instructions a row can issue, held as data so that the order of writes and CPUID calls can
// vary from row to row.
enum class Step { kWriteZero, kWriteOther, kCpuidLeaf1, kCpuidLeaf0 };

// The expected value is the full 64-bit MSR, so a row also checks that the half without the
// revision is zero.
struct SignatureCase {
  const char* name;
  std::vector<Step> steps;
  uint64_t expected;
};

constexpr uint32_t kRevision = 0x0200005E;
// Non-zero and confined to the low half of the register, so it cannot be mistaken for a cleared
// register or for a loaded revision, which sits in the high half.
constexpr uint64_t kOtherValue = 0x55;

class BiosSignIdTest : public ::testing::TestWithParam<SignatureCase> {};
void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

// Replays the row's steps on a fresh machine and reads the MSR once at the end. The load depends
// on state left by earlier steps: a zero must have been written, and must still be the last value
// written, when CPUID leaf 1 executes.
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

// The revision is widened before the shift, because shifting a 32-bit value by 32 is undefined;
// the result is 0x0200005E00000000. The power-on zero does not count as a written zero, so leaf 1
// alone loads nothing. In the last row 0x55 replaces the zero before CPUID runs, so 0x55 stays.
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
  // Appended as processor 1, so that the APIC ID check below expects a non-zero number. The
  // platform ID has its top and bottom bits set, which would expose a value cut to 32 bits.
  description.processors.push_back({.cpuid_signature = 0x000606A6,
                                    .platform_id = 0x8000000000000001,
                                    .nominal_ratio = 0x1C});
  SimulatedHardware hw(description);
  SimulatedProcessor& processor = hw.Processor(1);

  const CpuidRegisters leaf1 = processor.Cpuid(1);
  EXPECT_EQ(leaf1.eax, 0x000606A6u);
  // The initial APIC ID is in bits 31:24 of EBX; the shift discards the other fields, which this
  // test leaves unchecked.
  EXPECT_EQ(leaf1.ebx >> 24, 1u) << "initial APIC ID is the processor number";
  EXPECT_EQ(processor.ReadMsr(msr::kPlatformId), 0x8000000000000001u);
  // The ratio is in bits 15:8 of MSR_PLATFORM_INFO, so 0x1C reads as 0x1C00 and the other bits
  // must be zero.
  EXPECT_EQ(processor.ReadMsr(msr::kPlatformInfo), 0x1Cu << 8);

  const CpuidRegisters leaf0 = processor.Cpuid(0);
  // CPUID returns the vendor name in the order EBX, EDX, ECX, low byte first: "Genu", "ineI",
  // "ntel". The thirteenth byte stays zero and ends the string for the comparison.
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
  // A known non-zero ratio, so that the last check can tell an untouched register from one that
  // the refused write of 0 has cleared.
  description.processors[0].nominal_ratio = 20;
  SimulatedHardware hw(description);
  SimulatedProcessor& processor = hw.Processor(0);

  // A faulting read still returns to the caller, with 0, and leaves an entry in the fault log.
  // Execution goes on, so one test can collect several faults.
  EXPECT_EQ(processor.ReadMsr(0x1B), 0u);
  processor.WriteMsr(msr::kPlatformInfo, 0);
  processor.WriteMsr(msr::kPlatformId, 0);

  // This has to be an ASSERT: the indexed accesses below would run past the end of a shorter list.
  // The entries are in the order of the accesses, the read first and then the two writes.
  ASSERT_EQ(hw.Faults().Faults().size(), 3u);
  for (const HardwareFault& fault : hw.Faults().Faults()) {
    EXPECT_EQ(fault.kind, FaultKind::kGeneralProtection);
  }
  EXPECT_EQ(hw.Faults().Faults()[0].message, "#GP: RDMSR of MSR 0x1B");
  EXPECT_EQ(hw.Faults().Faults()[1].message,
            "#GP: WRMSR of MSR 0xCE (MSR_PLATFORM_INFO is read-only)");
  EXPECT_EQ(processor.ReadMsr(msr::kPlatformInfo), 20u << 8) << "a refused write changes nothing";
}

// A processor on a model of the test's own: what the rows say is what the processor does.
class OwnModelTest : public ::testing::Test {
 protected:
  // Builds processor 0 on the fixture's clock, access log and fault log, so Wait() moves its
  // counters and refused accesses turn up in faults_. The model is shared as const; register
  // values therefore cannot be kept in it.
  SimulatedProcessor Processor(std::vector<MsrDefinition> msrs,
                               std::vector<CpuidLeafDefinition> leaves = {}) {
    ProcessorModel model = FinishProcessorModel({std::move(msrs), std::move(leaves)});
    return SimulatedProcessor(0, {}, std::make_shared<const ProcessorModel>(std::move(model)),
                              clock_, log_, faults_);
  }
  void Wait(uint64_t microseconds) { clock_.Advance(microseconds); }

  // Members are constructed in the order they are declared, and log_ takes clock_ in its
  // initializer, so the clock has to stay above it.
  VirtualClock clock_;
  AccessLog log_{clock_};
  FaultLog faults_;
};

constexpr uint32_t kPackageEnergyStatus = 0x611;  // MSR_PKG_ENERGY_STATUS

// Two rows are enough for two working registers, with no code specific to either. At 1,000,000 Hz
// the counter gains one tick per microsecond, so 25 microseconds read as 25.
TEST_F(OwnModelTest, ARowIsAllANewRegisterTakes) {
  SimulatedProcessor processor =
      Processor({ReadOnlyCounterMsr(kPackageEnergyStatus, "MSR_PKG_ENERGY_STATUS", 1'000'000),
                 StoredMsr(0x1A0, "IA32_MISC_ENABLE", 0x850089)});
  Wait(25);
  EXPECT_EQ(processor.ReadMsr(kPackageEnergyStatus), 25u);
  processor.WriteMsr(kPackageEnergyStatus, 0);
  EXPECT_EQ(processor.ReadMsr(kPackageEnergyStatus), 25u) << "a read-only counter keeps counting";
  EXPECT_EQ(processor.ReadMsr(0x1A0), 0x850089u);
  processor.WriteMsr(0x1A0, 1);
  EXPECT_EQ(processor.ReadMsr(0x1A0), 1u);

  // The accepted write to 0x1A0 must leave no entry, so the one fault can only come from the write
  // to the read-only counter.
  ASSERT_EQ(faults_.Faults().size(), 1u);
  EXPECT_EQ(faults_.Faults()[0].message,
            "#GP: WRMSR of MSR 0x611 (MSR_PKG_ENERGY_STATUS is read-only)");
}

// IA32_PERF_GLOBAL_OVF_CTRL (0x390): each bit written as 1 clears that overflow bit of the
// read-only IA32_PERF_GLOBAL_STATUS (0x38E).
constexpr uint32_t kPerfGlobalStatus = 0x38E;
constexpr uint32_t kPerfGlobalOverflowControl = 0x390;
// Uses peek and poke because the status register is read-only to WRMSR and a normal write would
// raise #GP. With status 0b1011 and 0b0010 written, the result is 0b1011 & ~0b0010 = 0b1001.
void ClearOverflows(SimulatedProcessor& processor, uint64_t written) {
  processor.PokeMsr(kPerfGlobalStatus, processor.PeekMsr(kPerfGlobalStatus) & ~written);
}

TEST_F(OwnModelTest, AWriteEffectIsOneFunctionNamedByTheRow) {
  SimulatedProcessor processor =
      Processor({ReadOnlyMsr(kPerfGlobalStatus, "IA32_PERF_GLOBAL_STATUS", 0b1011),
                 StoredMsr(kPerfGlobalOverflowControl, "IA32_PERF_GLOBAL_OVF_CTRL", 0,
                           &ClearOverflows)});
  processor.WriteMsr(kPerfGlobalOverflowControl, 0b0010);
  EXPECT_EQ(processor.ReadMsr(kPerfGlobalStatus), 0b1001u);
  // Bit 3 is still set in the status, so an effect wrongly run by the poke would be visible as
  // 0b0001.
  processor.PokeMsr(kPerfGlobalOverflowControl, 0b1000);
  EXPECT_EQ(processor.ReadMsr(kPerfGlobalStatus), 0b1001u) << "a poke has no effect";
  processor.WriteMsr(kPerfGlobalStatus, 0);
  EXPECT_EQ(processor.ReadMsr(kPerfGlobalStatus), 0b1001u) << "a refused write has no effect";
  // The single fault belongs to the direct WRMSR of the status register. The poke made inside
  // ClearOverflows changed the same read-only register without raising one.
  EXPECT_EQ(faults_.Faults().size(), 1u);
}

TEST_F(OwnModelTest, AVendorWithoutTheCountersFaultsOnThemAndAnnouncesItsLeaves) {
  // The range leaf is listed last and with empty registers, yet it must report 0x80000008. The
  // maximum is thus worked out from the listed leaves, whatever their order, and separately for
  // the basic and the extended range: leaf 0 reports 7.
  SimulatedProcessor processor =
      Processor({CounterMsr(msr::kTimeStampCounter, "TSC", 1'000'000)},
                {VendorLeaf("AuthenticAMD"), {7, {0, 0x29, 0, 0}, nullptr},
                 {0x80000008, {0x3030, 0, 0, 0}, nullptr},
                 {cpuid::kExtendedRangeLeaf, {}, nullptr}});
  Wait(3);
  EXPECT_EQ(processor.ReadTsc(), 3u);
  EXPECT_EQ(processor.Cpuid(0).eax, 7u) << "leaf 0 names the highest basic leaf listed";
  EXPECT_EQ(processor.Cpuid(cpuid::kExtendedRangeLeaf).eax, 0x80000008u);
  EXPECT_EQ(processor.Cpuid(7).ebx, 0x29u);
  EXPECT_EQ(processor.Cpuid(1), CpuidRegisters{}) << "an unlisted leaf reads zeros";

  // MPERF and APERF have no row in this model, so they behave like any unknown MSR: the read gives
  // 0 and both accesses raise #GP.
  EXPECT_EQ(processor.ReadMsr(msr::kMperf), 0u);
  processor.WriteMsr(msr::kAperf, 0);
  ASSERT_EQ(faults_.Faults().size(), 2u);
  EXPECT_EQ(faults_.Faults()[0].message, "#GP: RDMSR of MSR 0xE7");
  EXPECT_EQ(faults_.Faults()[1].message, "#GP: WRMSR of MSR 0xE8");
}

TEST_F(OwnModelTest, HooksSeeTheInstructionsThatTakeEffectPeekAndPokeStayQuiet) {
  SimulatedProcessor processor =
      Processor({CounterMsr(msr::kMperf, "IA32_MPERF", 2'000'000),
                 ReadOnlyMsr(msr::kPlatformId, "IA32_PLATFORM_ID", 4)});
  // Both hooks append to one list, so the comparison below checks the order between reads and
  // writes as well as their values.
  std::vector<std::string> seen;
  processor.msr_hooks.on_read = [&](const MsrInstruction& access) {
    seen.push_back("read " + std::to_string(access.index) + " " + std::to_string(access.value));
  };
  processor.msr_hooks.on_write = [&](const MsrInstruction& access) {
    seen.push_back("write " + std::to_string(access.index) + " " + std::to_string(access.value));
  };

  // The counter starts at 10 and gains 2 ticks in one microsecond at 2 MHz, so the read hook must
  // see 12, the value handed back to the reader.
  processor.WriteMsr(msr::kMperf, 10);
  Wait(1);
  (void)processor.ReadMsr(msr::kMperf);
  (void)processor.ReadMsr(msr::kPlatformId);
  processor.WriteMsr(msr::kPlatformId, 0);  // read-only: #GP
  (void)processor.ReadMsr(0x1B);            // not in the model: #GP
  processor.PokeMsr(msr::kMperf, 7);
  (void)processor.PeekMsr(msr::kMperf);

  // The indexes are printed in decimal: 231 is 0xE7 and 23 is 0x17. The two refused accesses, the
  // poke and the peek leave no entry.
  EXPECT_EQ(seen, (std::vector<std::string>{"write 231 10", "read 231 12", "read 23 4"}));
  EXPECT_EQ(processor.PeekMsr(msr::kMperf), 7u);
  // MPERF was written by WRMSR earlier in this test, so the poke must clear that mark and not
  // merely leave it unset.
  EXPECT_FALSE(processor.LastSetByWrmsr(msr::kMperf)) << "a poke is not a WRMSR";
  // Poking an MSR without a row throws instead of raising #GP. A poke is an action of the test and
  // not of simulated software, so it does not go through the fault log.
  EXPECT_THROW(processor.PokeMsr(0x1B, 0), std::invalid_argument);
}

TEST(SimulatedProcessorTest, ProcessorsOfOnePartShareTheModelButNotTheRegisters) {
  MachineDescription description = test::OneProcessorMachine("shared model");
  // Replaces the processor that OneProcessorMachine supplied with three equal ones; the next line
  // then makes the third differ in its ratio.
  description.processors.assign(3, {.nominal_ratio = 20});
  description.processors[2].nominal_ratio = 21;
  SimulatedHardware hw(description);

  // Addresses are compared, not contents: equal descriptions must lead to one model object, and a
  // different ratio to a separate one.
  EXPECT_EQ(&hw.Processor(0).Model(), &hw.Processor(1).Model());
  EXPECT_NE(&hw.Processor(1).Model(), &hw.Processor(2).Model());
  // Processors 0 and 1 share a model, so a value stored in the model by mistake would show up in
  // the read of processor 1.
  hw.Processor(0).WriteMsr(msr::kBiosSignId, 0x55);
  EXPECT_EQ(hw.Processor(1).ReadMsr(msr::kBiosSignId), 0u);
  EXPECT_EQ(hw.Processor(2).ReadMsr(msr::kPlatformInfo), 21u << 8);
}

}  // namespace
}  // namespace zorvane::sim
