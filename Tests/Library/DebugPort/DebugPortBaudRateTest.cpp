// The rate CMOS selects, the divisor programmed for it, and the settings divisor's rounding.
#include "Library/DebugPort/DebugPortBaudRate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Library/DebugPort/DebugPort.h"
#include "Tests/Library/DebugPort/DebugPortBench.h"

namespace zorvane::test {
namespace {

// The rate serves only the failure message; the divisor is what gets compared, and it equals
// 115200 / rate, for example 115200 / 19200 = 6.
struct CmosCase {
  const char* name;
  uint8_t cmos;
  UINT32 rate;
  uint16_t divisor;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const CmosCase& c, std::ostream* os) { *os << c.name; }

// Bits 2:1 select the entry. 0xF9 has both clear and so selects 115200 like 0x00, while 0xFF has
// both set and selects 9600 like 0x06.
const CmosCase kCmosCases[] = {
    {"Select00", 0x00, 115200, 1},   {"Select02", 0x02, 57600, 2},
    {"Select04", 0x04, 19200, 6},    {"Select06", 0x06, 9600, 12},
    {"OtherBitsSet", 0xF9, 115200, 1}, {"AllBitsSet", 0xFF, 9600, 12},
};

class DebugPortCmosRateTest : public ::testing::TestWithParam<CmosCase> {};

TEST_P(DebugPortCmosRateTest, OnlyBitsTwoAndOneChooseTheRate) {
  const CmosCase& c = GetParam();
  DebugPortBench bench(ReachableComAMachine());
  sim::SimulatedHardware& hw = bench.hardware;
  hw.Cmos().Poke(0x6F, c.cmos);

  EXPECT_EQ(ReadDebugPortDivisor(), c.divisor) << c.rate << " baud";
  EXPECT_EQ(hw.Cmos().SelectedIndex(), 0x6F);
  // Bit 7 of the index port masks NMI, so the index has to be written as plain 0x6F.
  EXPECT_FALSE(hw.Cmos().NmiMasked()) << "the index write leaves the NMI mask bit 0";

  ASSERT_EQ(InitializeDebugPort(), EFI_SUCCESS);
  // Holds whether initialisation programs the port or finds it already at the selected rate.
  EXPECT_EQ(hw.ComA().Divisor(), c.divisor);
}

INSTANTIATE_TEST_SUITE_P(CmosByte6F, DebugPortCmosRateTest, ::testing::ValuesIn(kCmosCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DivisorCase {
  const char* name;
  UINT32 clock_hz;
  UINT32 baud_rate;
  UINT32 divisor;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const DivisorCase& c, std::ostream* os) { *os << c.name; }

// Quotients clock / (rate x 16) and their rounding.
const DivisorCase kDivisorCases[] = {
    {"ExactlyOne", 1843200, 115200, 1},
    {"ExactlyTwelve", 1843200, 9600, 12},
    {"OneAndAHalfRoundsUp", 230400, 9600, 2},
    {"AHalfRoundsUp", 76800, 9600, 1},
    {"JustBelowAHalfIsDropped", 76799, 9600, 0},
    {"TwoAndAHalfRoundsUp", 384000, 9600, 3},
    {"JustBelowTwoAndAHalfIsDropped", 383999, 9600, 2},
    {"ThreeQuartersRoundsUp", 422400, 9600, 3},
    {"SmallFractionDropped", 24000000, 115200, 13},  // 13.02
};

class DebugPortSettingsDivisorTest : public ::testing::TestWithParam<DivisorCase> {};

// With 9600 baud one divisor step is 9600 x 16 = 153600 Hz. A clock of 230400 gives 1.5 and rounds
// up to 2, whereas 76799 falls just short of a half and gives 0, so a zero result is possible and
// is not raised to 1.
TEST_P(DebugPortSettingsDivisorTest, RoundsToTheNearestWholeDivisorHalvesUp) {
  const DivisorCase& c = GetParam();
  EXPECT_EQ(DebugPortSettingsDivisor(c.clock_hz, c.baud_rate), c.divisor);
}

// The pairs are passed straight to the function, so these cases need no simulated machine.
INSTANTIATE_TEST_SUITE_P(ClockAndRate, DebugPortSettingsDivisorTest,
                         ::testing::ValuesIn(kDivisorCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane::test
