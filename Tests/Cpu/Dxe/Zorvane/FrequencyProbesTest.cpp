// The nominal and the measured frequency, on processors whose counters run at the rates their
// description gives.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Simulator/Hardware/ExecutionContext.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"

namespace zorvane::test {
namespace {

UINT64 MeasureOn(uint32_t processor) {
  sim::ScopedExecutingProcessor executing(processor);
  return MeasureActualFrequencyMhz();
}

TEST(CoreFrequencyTest, IsTheMaximumNonTurboRatioTimesTheBusClock) {
  for (const uint8_t ratio : {0, 1, 24, 255}) {
    DriverTestMachine machine(TestMachineDescription({TestProcessor(ratio)}));
    EXPECT_EQ(GetCoreFrequencyMhz(), ratio * 100u) << "ratio " << int{ratio};
  }
}

struct ActualFrequencyCase {
  const char* name;
  uint8_t bootstrap_ratio;
  uint32_t bootstrap_percent;
  uint8_t other_ratio;
  uint32_t other_percent;
  uint64_t bootstrap_mhz;
  uint64_t other_mhz;
};

void PrintTo(const ActualFrequencyCase& c, std::ostream* out) { *out << c.name; }

// The bootstrap processor measures first and sets the reference; the other processor then
// scales its own nominal frequency by its APERF count over that reference.
const ActualFrequencyCase kActualFrequencyCases[] = {
    {"FullSpeed", 24, 100, 24, 100, 2400, 2400},
    {"SlowerProcessor", 24, 100, 24, 98, 2400, 2352},
    {"AperfAboveTheReferenceGivesTheCoreFrequency", 10, 100, 30, 100, 1000, 3000},
    {"EffectiveAboveNominalIsCapped", 24, 100, 24, 110, 2400, 2400},
    // 23 x 97 / 24 = 92.96 %: truncated to 92 % of 2300 MHz, not 2231 MHz.
    {"TruncatedToAWholePercent", 24, 100, 23, 97, 2400, 2116},
    {"BootstrapProcessorBelowNominal", 24, 50, 24, 100, 1200, 2400},
};

class ActualFrequencyTest : public testing::TestWithParam<ActualFrequencyCase> {};

TEST_P(ActualFrequencyTest, ScalesTheCoreFrequencyByTheWholePercentOfTheReference) {
  const ActualFrequencyCase& c = GetParam();
  DriverTestMachine machine(TestMachineDescription(
      {TestProcessor(c.bootstrap_ratio, c.bootstrap_percent),
       TestProcessor(c.other_ratio, c.other_percent)}));
  EXPECT_EQ(MeasureOn(0), c.bootstrap_mhz);
  EXPECT_EQ(MeasureOn(1), c.other_mhz);
}

INSTANTIATE_TEST_SUITE_P(Processors, ActualFrequencyTest,
                         testing::ValuesIn(kActualFrequencyCases),
                         [](const testing::TestParamInfo<ActualFrequencyCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ActualFrequencyTest, TheReferenceIsMeasuredOnceOnTheFirstProcessor) {
  DriverTestMachine machine(TestMachineDescription({TestProcessor(24), TestProcessor(30)}));
  machine.Hardware().Log().Clear();

  (void)MeasureOn(0);
  const UINT64 reference = mMperfReference;
  // MPERF at 2400 MHz over one sample of just over 100 us.
  EXPECT_GT(reference, 2400u * 100u);
  EXPECT_EQ(reference % 2400, 0u) << "a whole number of microseconds at 2400 ticks each";
  (void)MeasureOn(1);
  EXPECT_EQ(mMperfReference, reference);

  for (const sim::AccessRecord& record : machine.Hardware().Log().Of(sim::AccessKind::kMsr)) {
    if (record.address == 0xE7) {
      EXPECT_EQ(record.processor, 0u) << "IA32_MPERF used on another processor: " << record;
    }
  }
}

TEST(ActualFrequencyTest, AReferenceOfZeroShowsZeroInsteadOfDividing) {
  // Ratio 0: MPERF does not count, so the reference is 0; both lines read 0.
  DriverTestMachine machine(TestMachineDescription({TestProcessor(0)}));
  EXPECT_EQ(MeasureActualFrequencyMhz(), 0u);
  EXPECT_EQ(mMperfReference, 0u);
  EXPECT_EQ(GetCoreFrequencyMhz(), 0u);
}

}  // namespace
}  // namespace zorvane::test
