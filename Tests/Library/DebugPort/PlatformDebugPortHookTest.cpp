// The platform serial hook on a machine at power-on: the LPC decode write, the super-I/O's
// adjustments, the two activate reads and, unless a UART reads as active, the UART placement,
// in exactly that port order.
#include "Library/DebugPort/PlatformDebugPortHook.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Simulator/Hardware/PciConfigSpace.h"
#include "Tests/Library/DebugPort/DebugPortBench.h"

namespace zorvane::test {
namespace {

constexpr uint16_t kIndex = 0x370;
constexpr uint16_t kData = 0x371;

struct ActivateCase {
  const char* name;
  uint8_t uart_a_activate;  // logical device 3
  uint8_t uart_b_activate;  // logical device 2
  bool uart_table_written;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const ActivateCase& c, std::ostream* os) { *os << c.name; }

const ActivateCase kActivateCases[] = {
    {"ComAActive", 0x01, 0x00, false},
    {"ComBActive", 0x00, 0x01, false},
    {"BothActive", 0x01, 0x01, false},
    {"NeitherActive", 0x00, 0x00, true},
    {"BitZeroSetButNotExactlyOne", 0x03, 0x00, true},
    {"NothingAnswering", 0xFF, 0xFF, true},
};

class PlatformDebugPortHookTest : public ::testing::TestWithParam<ActivateCase> {
 protected:
  static sim::MachineDescription Machine(const ActivateCase& c) {
    sim::MachineDescription description = PowerOnMachine();
    description.super_io.uart_a_activate = c.uart_a_activate;
    description.super_io.uart_b_activate = c.uart_b_activate;
    description.super_io.device_11_register_f0 = 0xFF;
    return description;
  }
};

std::vector<std::string> ExpectedTrace(const ActivateCase& c) {
  std::vector<std::string> trace = {
      PortWrite(0xCF8, 0x8000F880, 32), PortWrite(0xCFC, 0x040B1010, 32),
      // Adjust table: logical device 0x11, base 0x0CB0, 0xF0 bits 2:1 cleared, activated.
      PortWrite(kIndex, 0x07), PortRead(kData), PortWrite(kData, 0x11),
      PortWrite(kIndex, 0x60), PortRead(kData), PortWrite(kData, 0x0C),
      PortWrite(kIndex, 0x61), PortRead(kData), PortWrite(kData, 0xB0),
      PortWrite(kIndex, 0xF0), PortRead(kData), PortWrite(kData, 0xF9),   // 0xFF AND 0xF9
      PortWrite(kIndex, 0x30), PortRead(kData), PortWrite(kData, 0x81),   // 0x80 AND 0xFE OR 1
      // Activate bytes, logical device 3 first.
      PortWrite(kIndex, 0x07), PortWrite(kData, 0x03), PortWrite(kIndex, 0x30), PortRead(kData),
      PortWrite(kIndex, 0x07), PortWrite(kData, 0x02), PortWrite(kIndex, 0x30), PortRead(kData)};
  if (c.uart_table_written) {
    const uint8_t uart_table[][2] = {{0x07, 0x03}, {0x60, 0x03}, {0x61, 0xF8}, {0x70, 0x04},
                                     {0x30, 0x01}, {0x07, 0x02}, {0x60, 0x02}, {0x61, 0xF8},
                                     {0x70, 0x03}, {0x30, 0x01}};
    for (const auto& entry : uart_table) {
      trace.push_back(PortWrite(kIndex, entry[0]));
      trace.push_back(PortWrite(kData, entry[1]));
    }
  }
  return trace;
}

TEST_P(PlatformDebugPortHookTest, WritesDecodeAdjustsThenPlacesUartsUnlessOneIsActive) {
  const ActivateCase& c = GetParam();
  DebugPortBench bench(Machine(c));
  sim::SimulatedHardware& hw = bench.hardware;
  hw.SuperIo().Poke(0x11, 0x30, 0x80);  // the adjust table keeps bit 7 and sets bit 0
  // A placement the UART table would overwrite.
  hw.SuperIo().Poke(0x03, 0x60, 0x02);
  hw.SuperIo().Poke(0x03, 0x61, 0xE8);

  EXPECT_EQ(PreparePlatformDebugPort(), EFI_SUCCESS);

  EXPECT_EQ(PortTrace(hw.Log()), ExpectedTrace(c));
  const auto activate_reads = hw.Log().Of(sim::AccessKind::kPort);
  ASSERT_GE(activate_reads.size(), 25u);
  EXPECT_EQ(activate_reads[20].value, c.uart_a_activate);
  EXPECT_EQ(activate_reads[24].value, c.uart_b_activate);

  EXPECT_EQ(hw.Lpc().IoDecodeRanges(), 0x1010);
  EXPECT_EQ(hw.Lpc().DecodeEnables(), 0x040B);
  EXPECT_EQ(hw.SuperIo().IoBase(0x11), 0x0CB0);
  EXPECT_EQ(hw.SuperIo().Peek(0x11, 0xF0), 0xF9);
  EXPECT_EQ(hw.SuperIo().Peek(0x11, 0x30), 0x81);
  EXPECT_EQ(hw.SuperIo().SelectedLogicalDevice(), 0x02);
  if (c.uart_table_written) {
    EXPECT_EQ(hw.SuperIo().IoBase(0x03), 0x3F8);
    EXPECT_EQ(hw.SuperIo().Peek(0x03, 0x70), 0x04);
    EXPECT_EQ(hw.SuperIo().Peek(0x03, 0x30), 0x01);
    EXPECT_EQ(hw.SuperIo().IoBase(0x02), 0x2F8);
    EXPECT_EQ(hw.SuperIo().Peek(0x02, 0x70), 0x03);
    EXPECT_EQ(hw.SuperIo().Peek(0x02, 0x30), 0x01);
    EXPECT_NE(hw.IoPorts().DeviceAt(0x3F8), nullptr) << "COM A answers at 0x3F8";
  } else {
    EXPECT_EQ(hw.SuperIo().IoBase(0x03), 0x2E8) << "logical device 3 stays as found";
    EXPECT_EQ(hw.SuperIo().Peek(0x03, 0x30), c.uart_a_activate);
    EXPECT_EQ(hw.SuperIo().Peek(0x02, 0x30), c.uart_b_activate);
  }
}

INSTANTIATE_TEST_SUITE_P(ActivateBytes, PlatformDebugPortHookTest,
                         ::testing::ValuesIn(kActivateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformDebugPortHook, SecondRunLeavesPlacedUartsAlone) {
  DebugPortBench bench(PowerOnMachine());
  sim::SimulatedHardware& hw = bench.hardware;
  ASSERT_EQ(PreparePlatformDebugPort(), EFI_SUCCESS);
  hw.Log().Clear();

  EXPECT_EQ(PreparePlatformDebugPort(), EFI_SUCCESS);

  // Decode, five read-modify-writes, two activate reads; no UART table.
  EXPECT_EQ(PortTrace(hw.Log()).size(), 2u + 15u + 8u);
}

}  // namespace
}  // namespace zorvane::test
