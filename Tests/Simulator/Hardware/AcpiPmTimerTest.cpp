// The ACPI PM timer: exact rate from virtual time, 24-bit wrap, and decoding that follows the
// LPC bridge.
#include "Simulator/Hardware/AcpiPmTimer.h"

#include <gtest/gtest.h>

#include <ostream>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

using test::In32;

// The timer port lies 8 above the ACPI base: base 0x0400 gives 0x408, and 0x1800 gives 0x1808.
MachineDescription TimerMachine(uint16_t acpi_base, bool decode) {
  MachineDescription description = test::OneProcessorMachine("pm timer");
  description.lpc_bridge.acpi_base = acpi_base;
  description.lpc_bridge.acpi_decode_enabled = decode;
  return description;
}

struct RateCase {
  const char* name;
  uint64_t elapsed_us;
  uint32_t ticks;  // floor(elapsed x 3.579545)
};

class PmTimerRateTest : public ::testing::TestWithParam<RateCase> {};
// Found by GoogleTest through the namespace of RateCase, so failures print the case's name and not
// its raw bytes.
void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

TEST_P(PmTimerRateTest, CountsFloorOfTimeTimesRate) {
  SimulatedHardware hw(TimerMachine(0x0400, true));
  hw.Clock().Advance(GetParam().elapsed_us);
  EXPECT_EQ(In32(hw, 0x408), GetParam().ticks);
}

// AfterWrap goes past 24 bits: 4,700,000 us give 16,823,861 ticks, and taking off 2^24 =
// 16,777,216 leaves 46,645.
INSTANTIATE_TEST_SUITE_P(Intervals, PmTimerRateTest,
                         ::testing::Values(RateCase{"PowerOn", 0, 0}, RateCase{"OneUs", 1, 3},
                                           RateCase{"279Us", 279, 998},
                                           RateCase{"OneMs", 1000, 3579},
                                           RateCase{"OneSecond", 1'000'000, 3'579'545},
                                           RateCase{"AfterWrap", 4'700'000, 46'645}),
                         [](const auto& info) { return info.param.name; });

// The driver's wait: target = start + 3579, pause while bit 23 of (target - now) is clear.
uint64_t WaitFor3579Ticks(SimulatedHardware& hw) {
  const uint64_t started = hw.Clock().NowMicroseconds();
  const uint32_t target = In32(hw, 0x408) + 3579;
  // While the target lies ahead, the difference is small and bit 23 is clear. One tick past the
  // target it turns negative and the bit is set. This also works across a wrap: starting at
  // 16,777,115, the target is 16,780,694, and a wrapped count of 3479 gives 0xFFFFFF. The wait
  // must stay below 2^23 ticks.
  while (((target - In32(hw, 0x408)) & (1u << 23)) == 0) {
    hw.Pause();
  }
  return hw.Clock().NowMicroseconds() - started;
}

TEST(AcpiPmTimerTest, AWrapInsideTheWaitEndsItAtTheSameTime) {
  SimulatedHardware steady(TimerMachine(0x0400, true));
  SimulatedHardware wrapping(TimerMachine(0x0400, true));
  wrapping.PmTimer().SetCount(0xFFFFFF - 100);  // wraps about 28 us into the wait

  const uint64_t steady_us = WaitFor3579Ticks(steady);
  const uint32_t before = wrapping.PmTimer().Peek();
  const uint64_t wrapping_us = WaitFor3579Ticks(wrapping);

  EXPECT_GT(before, wrapping.PmTimer().Peek()) << "the counter did wrap";
  EXPECT_EQ(wrapping_us, steady_us);
  // At 1000 us the count is exactly 3579, the difference is 0 and the loop goes on. At 1001 us it
  // is 3583 and the loop ends.
  EXPECT_EQ(steady_us, 1001u) << "the first microsecond past 3579 ticks";
}

TEST(AcpiPmTimerTest, ReadsAre24BitsWithTheUpperByteZero) {
  SimulatedHardware hw(TimerMachine(0x0400, true));
  hw.PmTimer().SetCount(0xFFFFFF);
  EXPECT_EQ(In32(hw, 0x408), 0x00FFFFFFu);
  // One microsecond adds three whole ticks, so 0xFFFFFF goes to 0, 1 and then 2.
  hw.Clock().Advance(1);
  EXPECT_EQ(In32(hw, 0x408), 2u);
}

TEST(AcpiPmTimerTest, FollowsTheAcpiBaseAndDecodeEnable) {
  SimulatedHardware hw(TimerMachine(0x0400, false));
  hw.Clock().Advance(1000);
  EXPECT_EQ(In32(hw, 0x408), 0xFFFFFFFFu) << "decode off: the port floats";

  test::EcamWrite(hw, lpc::kLocation, lpc::kAcpiBase, AccessWidth::k16, 0x1800);
  test::EcamWrite(hw, lpc::kLocation, lpc::kAcpiControl, AccessWidth::k8, 0x80);
  // The millisecond passed while the port was not decoded, yet it is counted in full. Decoding
  // governs access to the counter, not its running.
  EXPECT_EQ(In32(hw, 0x1808), 3579u);
  EXPECT_EQ(In32(hw, 0x408), 0xFFFFFFFFu) << "the old base no longer decodes";
}

}  // namespace
}  // namespace zorvane::sim
