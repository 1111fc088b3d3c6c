// The super-I/O's configuration registers behind 0x370/0x371, and when the pair is reachable.
#include "Simulator/Hardware/SuperIoController.h"

#include <gtest/gtest.h>

#include <ostream>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

using test::In8;
using test::Out8;

// Ports 0x370/0x371 on the LPC bus: floppy range enabled and moved to 0x370.
MachineDescription SuperIoMachine() {
  // Bit 12 of the range register moves the floppy range to 0x370 and bit 3 of the enables turns it
  // on. The two UARTs get different activate values so that register 0x30 shows which bank is
  // selected.
  MachineDescription description = test::OneProcessorMachine("super-io");
  description.lpc_bridge.io_decode_ranges = 0x1000;
  description.lpc_bridge.decode_enables = 0x0008;
  description.super_io.uart_a_activate = 0x00;
  description.super_io.uart_b_activate = 0x01;
  description.super_io.device_11_register_f0 = 0x06;
  return description;
}

// The index port selects the register that the data port then reaches. The index is written again
// on every call, so no call depends on the one before it.
uint8_t ReadRegister(SimulatedHardware& hw, uint8_t reg) {
  Out8(hw, 0x370, reg);
  return In8(hw, 0x371);
}

// Writing register 0x07 through this helper selects the logical device, and that selection holds
// for later calls until 0x07 is written again.
void WriteRegister(SimulatedHardware& hw, uint8_t reg, uint8_t value) {
  Out8(hw, 0x370, reg);
  Out8(hw, 0x371, value);
}

TEST(SuperIoControllerTest, LogicalDeviceSelectChoosesTheRegisterBank) {
  SimulatedHardware hw(SuperIoMachine());
  WriteRegister(hw, 0x07, 0x03);
  EXPECT_EQ(ReadRegister(hw, 0x30), 0x00);
  // Registers 0x60 and 0x61 hold the high and low byte of the I/O base, here 0x03F8.
  EXPECT_EQ(ReadRegister(hw, 0x60), 0x03);
  EXPECT_EQ(ReadRegister(hw, 0x61), 0xF8);
  EXPECT_EQ(ReadRegister(hw, 0x70), 0x04);
  WriteRegister(hw, 0x07, 0x02);
  EXPECT_EQ(ReadRegister(hw, 0x30), 0x01);
  EXPECT_EQ(ReadRegister(hw, 0x60), 0x02);
  WriteRegister(hw, 0x07, 0x11);
  EXPECT_EQ(ReadRegister(hw, 0xF0), 0x06);
  EXPECT_EQ(ReadRegister(hw, 0x07), 0x11) << "0x07 is global and reads back";
}

TEST(SuperIoControllerTest, WritesStayInTheSelectedLogicalDevice) {
  SimulatedHardware hw(SuperIoMachine());
  WriteRegister(hw, 0x07, 0x11);
  WriteRegister(hw, 0x60, 0x0C);
  WriteRegister(hw, 0x61, 0xB0);
  // The inner read finishes before the outer call writes its own index, so the shared index port
  // is not disturbed. The value written is 0x06 & 0xF9 = 0x00.
  WriteRegister(hw, 0xF0, ReadRegister(hw, 0xF0) & 0xF9);
  // IoBase joins the two bytes written above, 0x0C and 0xB0, into 0x0CB0.
  EXPECT_EQ(hw.SuperIo().IoBase(0x11), 0x0CB0);
  EXPECT_EQ(hw.SuperIo().Peek(0x11, 0xF0), 0x00);
  EXPECT_EQ(hw.SuperIo().IoBase(0x03), 0x03F8) << "logical device 3 untouched";
}

TEST(SuperIoControllerTest, UnknownLogicalDeviceFloats) {
  SimulatedHardware hw(SuperIoMachine());
  WriteRegister(hw, 0x07, 0x05);
  // Had the write been stored, the read below would return 0x01. It returns 0xFF, as from a bus
  // that nobody drives.
  WriteRegister(hw, 0x30, 0x01);
  EXPECT_EQ(ReadRegister(hw, 0x30), 0xFF);
}

struct ReachCase {
  const char* name;
  uint16_t ranges;
  uint16_t enables;
  bool reachable;
};

class SuperIoReachTest : public ::testing::TestWithParam<ReachCase> {};
void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.name; }

// Device 2 has 0x01 in register 0x30, which cannot be confused with the 0xFF of an unclaimed port.
TEST_P(SuperIoReachTest, AnswersOnlyWhileTheLpcBridgeForwards0x370) {
  MachineDescription description = SuperIoMachine();
  description.lpc_bridge.io_decode_ranges = GetParam().ranges;
  description.lpc_bridge.decode_enables = GetParam().enables;
  SimulatedHardware hw(description);
  WriteRegister(hw, 0x07, 0x02);
  EXPECT_EQ(ReadRegister(hw, 0x30), GetParam().reachable ? 0x01 : 0xFF);
  if (!GetParam().reachable) {
    // Asks the controller directly instead of through the ports, since the port read alone cannot
    // tell whether the select write arrived.
    EXPECT_EQ(hw.SuperIo().SelectedLogicalDevice(), 0x00) << "writes went nowhere";
  }
}

// Both bits are needed: bit 12 of the ranges and bit 3 of the enables. 0x1010 with 0x040B has
// both, 0x0003 lacks the enable bit, and 0x0000 leaves the range at 0x3F0.
INSTANTIATE_TEST_SUITE_P(Decode, SuperIoReachTest,
                         ::testing::Values(ReachCase{"FloppyAt370", 0x1000, 0x0008, true},
                                           ReachCase{"DriverDecodeValue", 0x1010, 0x040B, true},
                                           ReachCase{"FloppyDisabled", 0x1000, 0x0003, false},
                                           ReachCase{"FloppyAt3F0", 0x0000, 0x0008, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorvane::sim
