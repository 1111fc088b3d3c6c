// The LPC bridge's registers and which ports it passes to the LPC bus.
#include "Simulator/Hardware/LpcBridge.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zorvane::sim {
namespace {

// Exercises an LpcBridge on its own, without a machine around it. The description sets the
// starting register values, config accesses read or change them, and accessors such as AcpiIoBase
// and ForwardsToLpc show what the bridge makes of them. A port is forwarded when its enable bit is
// set and the range selected for that device contains it, which the table of cases checks from
// both sides.
TEST(LpcBridgeTest, AcpiBaseKeepsOnlyBits15To7) {
  LpcBridge lpc(LpcBridgeDescription{.acpi_base = 0x0400, .acpi_decode_enabled = false});
  EXPECT_EQ(lpc.ReadConfig(lpc::kAcpiBase, AccessWidth::k16), 0x0401u);
  lpc.WriteConfig(lpc::kAcpiBase, AccessWidth::k16, 0xFFFF);
  // Of 0xFFFF, bits 15 to 7 are kept as 0xFF80 and bit 0 reads 1, giving 0xFF81. AcpiIoBase leaves
  // that marker bit out.
  EXPECT_EQ(lpc.ReadConfig(lpc::kAcpiBase, AccessWidth::k16), 0xFF81u);
  EXPECT_EQ(lpc.AcpiIoBase(), 0xFF80);
  EXPECT_FALSE(lpc.AcpiDecodeEnabled());
  lpc.WriteConfig(lpc::kAcpiControl, AccessWidth::k8, 0x80);
  EXPECT_TRUE(lpc.AcpiDecodeEnabled());
}

TEST(LpcBridgeTest, IdentifiesAsAnIntelIsaBridge) {
  LpcBridge lpc(LpcBridgeDescription{});
  EXPECT_EQ(lpc.ReadConfig(0x00, AccessWidth::k16), 0x8086u);
  // The word covers two bytes: subclass 0x01 (ISA bridge) at 0x0A and base class 0x06 (bridge) at
  // 0x0B.
  EXPECT_EQ(lpc.ReadConfig(0x0A, AccessWidth::k16), 0x0601u);
}

struct ForwardCase {
  const char* name;
  uint16_t ranges;
  uint16_t enables;
  uint16_t port;
  bool forwarded;
};

class LpcForwardTest : public ::testing::TestWithParam<ForwardCase> {};
void PrintTo(const ForwardCase& c, std::ostream* out) { *out << c.name; }

TEST_P(LpcForwardTest, ForwardsOnlyEnabledRanges) {
  const ForwardCase& c = GetParam();
  LpcBridge lpc(LpcBridgeDescription{.io_decode_ranges = c.ranges, .decode_enables = c.enables});
  EXPECT_EQ(lpc.ForwardsToLpc(c.port), c.forwarded);
}

// The enables value 0x040B sets bits 0, 1, 3 and 10: COM A, COM B, floppy and keyboard controller.
// In the ranges value 0x1010, a zero low field keeps COM A at 0x3F8, bit 4 puts COM B at 0x2F8 and
// bit 12 moves the floppy range to 0x370. Port 0x3FF is the last of COM A's eight.
INSTANTIATE_TEST_SUITE_P(
    Ranges, LpcForwardTest,
    ::testing::Values(ForwardCase{"NothingEnabled", 0x1010, 0x0000, 0x3F8, false},
                      ForwardCase{"ComAAt3F8", 0x0000, 0x0001, 0x3FF, true},
                      ForwardCase{"ComAMovedTo2F8", 0x0001, 0x0001, 0x3F8, false},
                      ForwardCase{"ComBAt2F8", 0x0010, 0x0002, 0x2F8, true},
                      ForwardCase{"FloppyAt370WithIodBit12", 0x1000, 0x0008, 0x371, true},
                      ForwardCase{"FloppyAt3F0WithoutBit12", 0x0000, 0x0008, 0x371, false},
                      ForwardCase{"FloppySkips376", 0x1000, 0x0008, 0x376, false},
                      ForwardCase{"KeyboardController", 0x0000, 0x0400, 0x64, true},
                      ForwardCase{"DriverValueComA", 0x1010, 0x040B, 0x3FD, true},
                      ForwardCase{"DriverValueLptStaysOff", 0x1010, 0x040B, 0x378, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorvane::sim
