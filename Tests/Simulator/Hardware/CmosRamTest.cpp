// CMOS RAM through ports 0x70/0x71: the index byte carries the NMI mask in bit 7.
#include "Simulator/Hardware/CmosRam.h"

#include <gtest/gtest.h>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

using test::In8;
using test::Out8;

TEST(CmosRamTest, RateSelectByteComesFromTheDescription) {
  MachineDescription description = test::OneProcessorMachine("cmos");
  description.cmos_rate_select = 0x06;
  SimulatedHardware hw(description);
  // Bit 7 of 0x6F is clear, so this selects the cell and leaves NMI unmasked.
  Out8(hw, 0x70, 0x6F);
  EXPECT_EQ(In8(hw, 0x71), 0x06);
  EXPECT_FALSE(hw.Cmos().NmiMasked());
}

TEST(CmosRamTest, IndexBit7IsTheNmiMaskNotPartOfTheIndex) {
  SimulatedHardware hw(test::OneProcessorMachine("cmos nmi"));
  // The byte written is 0xA0, but the cell selected is 0x20. Writing plain 0x20 later must
  // therefore find the same data, which would fail if bit 7 took part in the index.
  Out8(hw, 0x70, 0x80 | 0x20);
  Out8(hw, 0x71, 0xA5);
  EXPECT_TRUE(hw.Cmos().NmiMasked());
  EXPECT_EQ(hw.Cmos().Peek(0x20), 0xA5);
  EXPECT_EQ(In8(hw, 0x70), 0xA0) << "the index port reads back the byte written";
  Out8(hw, 0x70, 0x20);
  EXPECT_EQ(In8(hw, 0x71), 0xA5);
}

}  // namespace
}  // namespace zorvane::sim
