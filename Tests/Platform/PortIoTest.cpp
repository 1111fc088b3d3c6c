// I/O port accesses on the simulated port bus.
#include "Platform/PortIo.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

using sim::AccessDirection;
using sim::AccessKind;
using sim::AccessRecord;

// The index port selects a CMOS byte and the data port then reads or writes it, so the index has
// to be written first.
constexpr UINTN kCmosIndex = 0x70;
constexpr UINTN kCmosData = 0x71;
constexpr UINTN kLegacyConfigAddress = 0xCF8;

TEST(PortIoTest, AccessesReachThePortsWithTheirWidthAndReturnTheValueWritten) {
  SimulatedPlatform platform;
  // Seeded behind the ports and before the log is cleared, so that the log holds only the four
  // accesses made below.
  platform.Hardware().Cmos().Poke(0x6F, 0x5A);
  platform.Hardware().Log().Clear();

  EXPECT_EQ(PortWrite8(kCmosIndex, 0x6F), 0x6F);
  EXPECT_EQ(PortRead8(kCmosData), 0x5A);
  // The value has the enable bit set and selects 0:31:0, register 0x40. Only the address port is
  // used, so it is simply read back and no configuration cycle follows.
  EXPECT_EQ(PortWrite32(kLegacyConfigAddress, 0x8000F840), 0x8000F840u);
  EXPECT_EQ(PortRead32(kLegacyConfigAddress), 0x8000F840u);

  const std::vector<AccessRecord> ports = platform.Hardware().Log().Of(AccessKind::kPort);
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0].direction, AccessDirection::kWrite);
  EXPECT_EQ(ports[0].address, kCmosIndex);
  EXPECT_EQ(ports[0].bytes, 1);
  EXPECT_EQ(ports[2].address, kLegacyConfigAddress);
  EXPECT_EQ(ports[2].bytes, 4);
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

TEST(PortIoTest, Misaligned32BitPortsAreReported) {
  SimulatedPlatform platform;
  (void)PortRead32(0x3F9);
  // Port 0x3F9 leaves 1 under the mask 3.
  EXPECT_NE(SimulatedPlatform::DebugOutput().find("ASSERT PortIo.cpp("), std::string::npos);
  EXPECT_NE(SimulatedPlatform::DebugOutput().find("): (Port & 3) == 0\n"), std::string::npos);

  SimulatedPlatform::ClearDebugOutput();
  (void)PortWrite32(0xCFE, 0);
  EXPECT_NE(SimulatedPlatform::DebugOutput().find("): (Port & 3) == 0\n"), std::string::npos);
  // Clearing the debug output does not reset the breakpoint count, so both reports are included;
  // port 0xCFE leaves 2 under the mask.
  EXPECT_EQ(platform.Hardware().Traps().BreakpointCount(), 2u);
}

}  // namespace
}  // namespace zorvane::test
