// PCI Express configuration accesses through the memory-mapped window of the simulated chipset.
#include "Platform/PciExpress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/BuildSettings.h"
#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

using sim::AccessKind;
using sim::AccessRecord;
using sim::AccessWidth;

// The LPC bridge, 0:31:0, and two of its registers: ABASE (16-bit) and the I/O decode ranges.
constexpr UINTN kAcpiBase = PciExpressAddress(0, 31, 0, 0x40);
// Only the byte at this offset is accessed: the tests seed it, set bit 7 in it and read it back
// with 8-bit width.
constexpr UINTN kAcpiControl = PciExpressAddress(0, 31, 0, 0x44);
constexpr UINTN kIoDecodeRanges = PciExpressAddress(0, 31, 0, 0x80);

class PciExpressTest : public ::testing::Test {
 protected:
  std::vector<AccessRecord> MemoryAccesses() {
    return platform_.Hardware().Log().Of(AccessKind::kMemory);
  }
  sim::PciFunction& Lpc() { return platform_.Hardware().Lpc(); }

  // GoogleTest builds a new fixture for each test, so register values, the access log and the
  // breakpoint count never carry over from one test to the next.
  SimulatedPlatform platform_;
};

TEST_F(PciExpressTest, AccessesGoToTheWindowAtTheBuildsBase) {
  // Device 31 is shifted left by 15, which gives 0xF8000, and the register offset 0x40 is added;
  // bus 0 and function 0 contribute nothing.
  static_assert(kAcpiBase == 0xF8040);
  // Drops whatever set-up logged, so that the single record expected below can only be the read
  // under test.
  platform_.Hardware().Log().Clear();

  const UINT16 base = PciCfgRead16(kAcpiBase);

  EXPECT_EQ(base, Lpc().Peek(0x40, AccessWidth::k16));
  const std::vector<AccessRecord> memory = MemoryAccesses();
  ASSERT_EQ(memory.size(), 1u);
  EXPECT_EQ(memory[0].address, PcdPciExpressBaseAddress + kAcpiBase);
  EXPECT_EQ(memory[0].bytes, 2);
}

TEST_F(PciExpressTest, ReadModifyWriteReturnsTheValueWritten) {
  Lpc().Poke(0x80, AccessWidth::k16, 0x1010);
  Lpc().Poke(0x44, AccessWidth::k8, 0x05);

  // Each returned value is paired with a Peek of the register, so a result that was computed but
  // never stored would fail. From 0x1010, OR 0x0007 gives 0x1017, and AND 0xFFF8 brings it back to
  // 0x1010.
  EXPECT_EQ(PciCfgOr16(kIoDecodeRanges, 0x0007), 0x1017);
  EXPECT_EQ(Lpc().Peek(0x80, AccessWidth::k16), 0x1017u);
  EXPECT_EQ(PciCfgAnd16(kIoDecodeRanges, 0xFFF8), 0x1010);
  EXPECT_EQ(Lpc().Peek(0x80, AccessWidth::k16), 0x1010u);
  EXPECT_EQ(PciCfgOr8(kAcpiControl, 0x80), 0x85);
  EXPECT_EQ(Lpc().Peek(0x44, AccessWidth::k8), 0x85u);
  EXPECT_EQ(PciCfgWrite16(kIoDecodeRanges, 0x0302), 0x0302);
  EXPECT_EQ(PciCfgRead16(kIoDecodeRanges), 0x0302);
  // The register is little-endian: after 0x0302 is written at 0x80, the byte at 0x81 holds 0x03.
  EXPECT_EQ(PciCfgRead8(kIoDecodeRanges + 1), 0x03);
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

TEST_F(PciExpressTest, AddressBeyond28BitsIsReportedAndKeptInsideTheWindow) {
  // Bit 28 is the lowest bit outside the 0xfffffff mask, so this is 0x100F8040.
  constexpr UINTN kOutside = (UINTN{1} << 28) | kAcpiBase;
  platform_.Hardware().Log().Clear();

  const UINT16 value = PciCfgRead16(kOutside);

  // The search starts at the closing parenthesis, after the source line number, so the test does
  // not depend on where the assertion stands.
  EXPECT_NE(SimulatedPlatform::DebugOutput().find("): ((Address) & ~0xfffffff) == 0\n"),
            std::string::npos)
      << SimulatedPlatform::DebugOutput();
  EXPECT_EQ(platform_.Hardware().Traps().BreakpointCount(), 1u);
  const std::vector<AccessRecord> memory = MemoryAccesses();
  ASSERT_EQ(memory.size(), 1u);
  // The simulated breakpoint returns, so the read still happens, with the address cut to its low
  // 28 bits: 0x100F8040 becomes 0xF8040, the same register as without the extra bit.
  EXPECT_EQ(memory[0].address, PcdPciExpressBaseAddress + kAcpiBase);
  EXPECT_EQ(value, Lpc().Peek(0x40, AccessWidth::k16));
}

struct AlignmentCase {
  const char* name;
  UINTN address;
  // Chooses the 32-bit read when true and the 16-bit read when false.
  bool wide;
  const char* report;
};

TEST_F(PciExpressTest, MisalignedAccessesAreReported) {
  // Offset 0x81 has bit 0 set. Offset 0x82 would pass the 16-bit check but leaves 2 under the mask
  // 3, so only the 32-bit check can catch it.
  const AlignmentCase cases[] = {
      {"16-bit at an odd address", kIoDecodeRanges + 1, false, "): (Address & 1) == 0\n"},
      {"32-bit at an even address", kIoDecodeRanges + 2, true, "): (Address & 3) == 0\n"},
  };
  for (const AlignmentCase& c : cases) {
    // Without this, a report left by the previous case could satisfy the search.
    SimulatedPlatform::ClearDebugOutput();
    if (c.wide) {
      (void)PciCfgRead32(c.address);
    } else {
      (void)PciCfgRead16(c.address);
    }
    EXPECT_NE(SimulatedPlatform::DebugOutput().find(c.report), std::string::npos)
        << c.name << ": " << SimulatedPlatform::DebugOutput();
  }
  // The aligned counterparts must stay silent; offset 0x82 is accepted here because a 16-bit
  // access needs only bit 0 clear.
  SimulatedPlatform::ClearDebugOutput();
  (void)PciCfgRead16(kIoDecodeRanges + 2);
  (void)PciCfgRead32(kIoDecodeRanges);
  (void)PciCfgWrite32(kIoDecodeRanges, 0x00000302);
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

}  // namespace
}  // namespace zorvane::test
