// Configuration mechanism #1 reaches the same registers as the memory-mapped window.
#include "Simulator/Hardware/LegacyPciConfigPorts.h"

#include <gtest/gtest.h>

#include <ostream>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

using test::EcamRead;
using test::In16;
using test::In32;
using test::In8;
using test::LegacyConfigAddress;
using test::Out16;
using test::Out32;
using test::Out8;

// Checks that ports 0xCF8 and 0xCFC to 0xCFF lead to the same config registers as the memory
// window. The tests build a fresh machine from LpcMachine, select a dword by writing its address
// to 0xCF8, then read or write through the data ports. Results are compared with a window read, a
// fixed value or the LPC bridge's own accessors. The selection stays in place between accesses, so
// one 0xCF8 write can serve several data accesses.
MachineDescription LpcMachine() {
  MachineDescription description = test::OneProcessorMachine("legacy config");
  description.pcie_base = 0xE0000000;
  description.lpc_bridge.acpi_base = 0x1800;
  description.lpc_bridge.io_decode_ranges = 0x0010;
  description.lpc_bridge.decode_enables = 0x0002;
  return description;
}

struct PortReadCase {
  const char* name;
  uint16_t reg;        // register whose dword is selected in CONFIG_ADDRESS
  uint16_t data_port;  // 0xCFC..0xCFF
  AccessWidth width;
  uint16_t window_reg;  // the same bytes through the window
};

class LegacyPortsReadTest : public ::testing::TestWithParam<PortReadCase> {};
void PrintTo(const PortReadCase& c, std::ostream* out) { *out << c.name; }

TEST_P(LegacyPortsReadTest, DataPortsReadWhatTheWindowReads) {
  const PortReadCase& c = GetParam();
  SimulatedHardware hw(LpcMachine());
  Out32(hw, 0xCF8, LegacyConfigAddress(lpc::kLocation, c.reg));
  const uint32_t through_ports = hw.IoPorts().Read(c.data_port, c.width);
  EXPECT_EQ(through_ports, EcamRead(hw, lpc::kLocation, c.window_reg, c.width));
  // Without this check the comparison above would also pass when both paths float to all ones.
  EXPECT_NE(through_ports, AllOnes(c.width)) << "the LPC bridge answered";
}

// window_reg is reg plus the data port's distance from 0xCFC: reg 0x40 through 0xCFD is byte 0x41.
INSTANTIATE_TEST_SUITE_P(
    Widths, LegacyPortsReadTest,
    ::testing::Values(PortReadCase{"VendorDword", 0x00, 0xCFC, AccessWidth::k32, 0x00},
                      PortReadCase{"DeviceIdWord", 0x00, 0xCFE, AccessWidth::k16, 0x02},
                      PortReadCase{"AcpiBaseWord", 0x40, 0xCFC, AccessWidth::k16, 0x40},
                      PortReadCase{"AcpiBaseHighByte", 0x40, 0xCFD, AccessWidth::k8, 0x41},
                      PortReadCase{"DecodeEnablesWord", 0x80, 0xCFE, AccessWidth::k16, 0x82}),
    [](const auto& info) { return info.param.name; });

TEST(LegacyPciConfigPortsTest, OneDwordWriteSetsBothDecodeRegisters) {
  SimulatedHardware hw(LpcMachine());
  Out32(hw, 0xCF8, 0x8000F880);
  // The low word 0x1010 lands in register 0x80 and the high word 0x040B in register 0x82.
  Out32(hw, 0xCFC, 0x040B1010);
  EXPECT_EQ(hw.Lpc().IoDecodeRanges(), 0x1010);
  EXPECT_EQ(hw.Lpc().DecodeEnables(), 0x040B);
}

TEST(LegacyPciConfigPortsTest, ByteAndWordWritesReachTheirBytes) {
  SimulatedHardware hw(LpcMachine());
  Out32(hw, 0xCF8, LegacyConfigAddress(lpc::kLocation, 0x44));
  Out8(hw, 0xCFC, 0x80);
  EXPECT_TRUE(hw.Lpc().AcpiDecodeEnabled());
  Out32(hw, 0xCF8, LegacyConfigAddress(lpc::kLocation, 0x40));
  Out16(hw, 0xCFC, 0x0480);
  EXPECT_EQ(hw.Lpc().AcpiIoBase(), 0x0480);
  // After the word write the register reads 0x0481, so its low byte is 0x81 although 0x80 was
  // written.
  EXPECT_EQ(In8(hw, 0xCFC), 0x81) << "ABASE bit 0 reads 1: an I/O base";
}

TEST(LegacyPciConfigPortsTest, DisabledAddressFloatsAndDropsWrites) {
  SimulatedHardware hw(LpcMachine());
  // Clearing bit 31 turns the cycle off while bus, device and register still name an existing
  // dword.
  Out32(hw, 0xCF8, LegacyConfigAddress(lpc::kLocation, 0x80) & 0x7FFFFFFF);
  EXPECT_EQ(In32(hw, 0xCFC), 0xFFFFFFFFu);
  Out32(hw, 0xCFC, 0x040B1010);
  // 0x0002 is the value from LpcMachine; had the write got through, it would be 0x040B.
  EXPECT_EQ(hw.Lpc().DecodeEnables(), 0x0002);
}

TEST(LegacyPciConfigPortsTest, OnlyDwordAccessesToCf8AreConfigAddress) {
  SimulatedHardware hw(LpcMachine());
  Out32(hw, 0xCF8, 0x8000F840);
  // Had this byte been merged into CONFIG_ADDRESS, the dword read below would give 0x8000F800.
  Out8(hw, 0xCF8, 0x00);  // an ordinary port write, not CONFIG_ADDRESS
  EXPECT_EQ(In32(hw, 0xCF8), 0x8000F840u);
  EXPECT_EQ(In16(hw, 0xCF8), 0xFFFF) << "narrow reads of 0xCF8 float";
}

TEST(LegacyPciConfigPortsTest, AbsentFunctionReadsAllOnes) {
  SimulatedHardware hw(LpcMachine());
  // LpcMachine describes nothing at device 5, so the address is enabled but no function answers
  // it.
  Out32(hw, 0xCF8, LegacyConfigAddress({0, 5, 0}, 0x00));
  EXPECT_EQ(In32(hw, 0xCFC), 0xFFFFFFFFu);
  EXPECT_EQ(In8(hw, 0xCFF), 0xFF);
}

}  // namespace
}  // namespace zorvane::sim
