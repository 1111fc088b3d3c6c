// A PCI UART behind bridges: configuration routing through bus numbers, BAR sizing, and the
// decode conditions of the UART's registers on the port and memory buses.
#include "Simulator/Hardware/PciUartPath.h"

#include <gtest/gtest.h>

#include <ostream>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

using test::EcamRead;
using test::EcamWrite;
using test::In8;
using test::Out8;

// Follows accesses from the processor through a PCI bridge to a UART. PathMachine supplies the
// topology, and the tests then program bus numbers, BARs, command registers and power states
// through the config window, much as firmware would. Config reads depend on the bus numbers alone,
// so they work while the UART is in D3. Register accesses also need a BAR inside the bridge's
// window, decode enabled on both functions and both in D0. Where an access is refused, the bus
// floats to all ones.
constexpr PciLocation kBridge{0, 28, 0};
constexpr PciLocation kUartOnBus1{1, 0, 0};
// The power management capability starts four bytes before its PMCSR, so here it is at 0x40, the
// first byte after the standard header.
constexpr uint16_t kBridgePmcsr = 0x44;
constexpr uint16_t kUartPmcsr = 0x48;

// Bridge 0:28.0 to bus 1, I/O window 0x1000-0x1FFF, memory window 0x90000000-0x900FFFFF; on bus
// 1 the UART with an I/O BAR and a memory BAR, both unassigned, in D3.
MachineDescription PathMachine() {
  MachineDescription description = test::OneProcessorMachine("pci uart path");
  // The config window takes 1 MiB for each of 256 buses and ends at 0x8FFFFFFF, just below the
  // bridge's memory window at 0x90000000.
  description.pcie_base = 0x80000000;
  // These are raw register values. 0x9000 holds address bits 31 to 20, and 0x10 holds I/O address
  // bits 15 to 12 in its upper nibble. Equal base and limit give the smallest window, 1 MiB of
  // memory or 4 KiB of ports, not an empty one.
  description.pci_uart_path.bridges.push_back({.device = 28,
                                               .function = 0,
                                               .secondary_bus = 1,
                                               .subordinate_bus = 1,
                                               .memory_base = 0x9000,
                                               .memory_limit = 0x9000,
                                               .io_base = 0x10,
                                               .io_limit = 0x10,
                                               .pmcsr_offset = kBridgePmcsr,
                                               .power_state = 0});
  // Bit 0 of a BAR gives its type, so 0x00000001 is an unassigned I/O BAR and 0x00000000 an
  // unassigned memory BAR. Starting in D3 means a test must write 0 to the PMCSR before the
  // registers decode.
  description.pci_uart_path.uart = PciUartDescription{
      .device = 0, .function = 0, .bars = {0x00000001, 0x00000000}, .pmcsr_offset = kUartPmcsr,
      .power_state = 3};
  return description;
}

TEST(PciUartPathTest, TheUartIsReachedThroughTheBridgesBusNumbers) {
  SimulatedHardware hw(PathMachine());
  EXPECT_EQ(EcamRead(hw, kUartOnBus1, 0x0A, AccessWidth::k16), 0x0700u) << "serial controller";
  EXPECT_EQ(EcamRead(hw, {2, 0, 0}, 0x00, AccessWidth::k32), 0xFFFFFFFFu);

  // Registers 0x19 and 0x1A are the secondary and subordinate bus numbers. The UART has no bus
  // number of its own, so renumbering the bridge moves it from bus 1 to bus 3.
  EcamWrite(hw, kBridge, 0x19, AccessWidth::k8, 3);
  EcamWrite(hw, kBridge, 0x1A, AccessWidth::k8, 3);
  EXPECT_EQ(EcamRead(hw, kUartOnBus1, 0x00, AccessWidth::k16), 0xFFFFu);
  EXPECT_EQ(EcamRead(hw, {3, 0, 0}, 0x00, AccessWidth::k16), 0x8086u);

  // The range 0 to 3 would now include bus 0, yet the UART must not show up there as 0:0.0.
  EcamWrite(hw, kBridge, 0x19, AccessWidth::k8, 0);
  EXPECT_EQ(EcamRead(hw, {0, 0, 0}, 0x00, AccessWidth::k16), 0xFFFFu)
      << "secondary bus 0 forwards nothing";
}

TEST(PciUartPathTest, NestedBridgesRouteToTheirSubordinateBuses) {
  MachineDescription description = PathMachine();
  // The outer bridge must cover bus 2 as well, or config cycles for the inner bridge's bus would
  // stop at it.
  description.pci_uart_path.bridges[0].subordinate_bus = 2;
  description.pci_uart_path.bridges.push_back(
      {.device = 0, .function = 0, .secondary_bus = 2, .subordinate_bus = 2});
  // Device 3 keeps the UART's number apart from the inner bridge's 0, so the last read, of 2:0.0,
  // shows that neither answers there.
  description.pci_uart_path.uart->device = 3;
  SimulatedHardware hw(description);
  // Header type 1 marks a PCI-to-PCI bridge.
  EXPECT_EQ(EcamRead(hw, {1, 0, 0}, 0x0E, AccessWidth::k8), 0x01u) << "the second bridge";
  EXPECT_EQ(EcamRead(hw, {2, 3, 0}, 0x0A, AccessWidth::k16), 0x0700u) << "the UART";
  EXPECT_EQ(EcamRead(hw, {2, 0, 0}, 0x00, AccessWidth::k16), 0xFFFFu);
}

struct BarCase {
  const char* name;
  uint16_t reg;
  uint32_t written;
  uint32_t read_back;
};

class PciUartBarTest : public ::testing::TestWithParam<BarCase> {};
void PrintTo(const BarCase& c, std::ostream* out) { *out << c.name; }

TEST_P(PciUartBarTest, SizingSemantics) {
  SimulatedHardware hw(PathMachine());
  EcamWrite(hw, kUartOnBus1, GetParam().reg, AccessWidth::k32, GetParam().written);
  EXPECT_EQ(EcamRead(hw, kUartOnBus1, GetParam().reg, AccessWidth::k32), GetParam().read_back);
}

// Writing all ones shows a BAR's size by the address bits that stay 0. The I/O BAR returns
// 0xFFFFFFF8 plus type bit 0, which means 8 ports; the memory BAR returns 0xFFFFF000, which means
// 4 KiB. By the same mask 0x1006 becomes 0x1000, then 0x1001 with the type bit.
INSTANTIATE_TEST_SUITE_P(
    Bars, PciUartBarTest,
    ::testing::Values(BarCase{"IoBarSizeMask", 0x10, 0xFFFFFFFF, 0xFFFFFFF9},
                      BarCase{"IoBarAddressKeepsTypeBit", 0x10, 0x00001000, 0x00001001},
                      BarCase{"IoBarDropsBitsBelowItsSize", 0x10, 0x00001006, 0x00001001},
                      BarCase{"MemoryBarSizeMask", 0x14, 0xFFFFFFFF, 0xFFFFF000},
                      BarCase{"MemoryBarAddress", 0x14, 0x90000000, 0x90000000},
                      BarCase{"UnimplementedBar", 0x18, 0xFFFFFFFF, 0x00000000}),
    [](const auto& info) { return info.param.name; });

// The defaults describe a path where all conditions hold, so a case names just the condition it
// breaks and sets decoded to false.
struct IoDecodeCase {
  const char* name;
  bool uart_io_enable = true;
  bool uart_in_d0 = true;
  bool bridge_io_enable = true;
  bool bridge_in_d0 = true;
  uint32_t bar = 0x1000;
  bool decoded = true;
};

class PciUartIoDecodeTest : public ::testing::TestWithParam<IoDecodeCase> {};
void PrintTo(const IoDecodeCase& c, std::ostream* out) { *out << c.name; }

TEST_P(PciUartIoDecodeTest, RegistersAnswerOnlyWhenTheWholePathDecodes) {
  const IoDecodeCase& c = GetParam();
  SimulatedHardware hw(PathMachine());
  EcamWrite(hw, kUartOnBus1, 0x10, AccessWidth::k32, c.bar);
  EcamWrite(hw, kUartOnBus1, 0x04, AccessWidth::k16, c.uart_io_enable ? 0x0001 : 0x0000);
  // The BAR and command register were written while the UART was still in D3. They have to survive
  // the move to D0 for the AllConditionsHold case to decode.
  EcamWrite(hw, kUartOnBus1, kUartPmcsr, AccessWidth::k16, c.uart_in_d0 ? 0 : 3);
  EcamWrite(hw, kBridge, 0x04, AccessWidth::k16, c.bridge_io_enable ? 0x0001 : 0x0000);
  EcamWrite(hw, kBridge, kBridgePmcsr, AccessWidth::k16, c.bridge_in_d0 ? 0 : 3);

  const uint16_t scratch = static_cast<uint16_t>(c.bar + uart::kScratch);
  Out8(hw, scratch, 0x5A);
  EXPECT_EQ(In8(hw, scratch), c.decoded ? 0x5A : 0xFF);
  // Peek looks at the device without the bus. It shows that a refused write never reached the
  // register, which the floating read above can't tell.
  EXPECT_EQ(hw.PciUartDevice()->Uart().Peek(uart::kScratch), c.decoded ? 0x5A : 0x00);
}

// BarAtWindowEnd places the eight ports at 0x1FF8 to 0x1FFF, the last that fit in the bridge's
// window; 0x2000 is the first address past it.
INSTANTIATE_TEST_SUITE_P(
    Conditions, PciUartIoDecodeTest,
    ::testing::Values(IoDecodeCase{.name = "AllConditionsHold"},
                      IoDecodeCase{.name = "UartIoDisabled", .uart_io_enable = false, .decoded = false},
                      IoDecodeCase{.name = "UartInD3", .uart_in_d0 = false, .decoded = false},
                      IoDecodeCase{.name = "BridgeIoDisabled", .bridge_io_enable = false,
                                   .decoded = false},
                      IoDecodeCase{.name = "BridgeInD3", .bridge_in_d0 = false, .decoded = false},
                      IoDecodeCase{.name = "BarOutsideWindow", .bar = 0x2000, .decoded = false},
                      IoDecodeCase{.name = "BarAtWindowEnd", .bar = 0x1FF8}),
    [](const auto& info) { return info.param.name; });

TEST(PciUartPathTest, MemoryBarDecodesOnTheMemoryBus) {
  SimulatedHardware hw(PathMachine());
  EcamWrite(hw, kUartOnBus1, 0x14, AccessWidth::k32, 0x90000000);
  EcamWrite(hw, kUartOnBus1, kUartPmcsr, AccessWidth::k16, 0);
  EcamWrite(hw, kUartOnBus1, 0x04, AccessWidth::k16, 0x0002);
  EXPECT_EQ(hw.Memory().Read(0x90000000 + uart::kLineStatus, AccessWidth::k8), 0xFFu)
      << "bridge memory decode still off";
  // The undecoded memory read returns all ones and also leaves one fault on record. The count must
  // still be one at the end, after the decoded accesses.
  EXPECT_EQ(hw.Faults().Faults().size(), 1u);

  EcamWrite(hw, kBridge, 0x04, AccessWidth::k16, 0x0002);
  hw.Memory().Write(0x90000000, AccessWidth::k8, 'm');
  // 0x60 is the idle line status: transmit holding register and transmitter both empty.
  EXPECT_EQ(hw.Memory().Read(0x90000000 + uart::kLineStatus, AccessWidth::k8), 0x60u);
  EXPECT_EQ(hw.PciUartDevice()->Uart().Transmitted(), "m");
  EXPECT_EQ(hw.Memory().Read(0x90000800, AccessWidth::k8), 0x00u) << "inside the BAR, no register";
  EXPECT_EQ(hw.Faults().Faults().size(), 1u);
}

TEST(PciUartPathTest, LeavingD3ResetsTheUartRegisters) {
  MachineDescription description = PathMachine();
  description.pci_uart_path.uart->power_state = 0;
  SimulatedHardware hw(description);
  Uart16550& uart = hw.PciUartDevice()->Uart();
  // This writes the device directly, so the FIFO bit is set without assigning a BAR or enabling
  // decode.
  uart.WriteRegister(uart::kFifoControl, uart::kFcrEnable);
  EcamWrite(hw, kUartOnBus1, kUartPmcsr, AccessWidth::k16, 3);
  EXPECT_TRUE(uart.FifosEnabled()) << "entering D3 keeps the registers";
  EcamWrite(hw, kUartOnBus1, kUartPmcsr, AccessWidth::k16, 0);
  // The reset comes with the D3 to D0 transition, so a driver must set the UART up again after
  // waking it.
  EXPECT_FALSE(uart.FifosEnabled());
}

TEST(PciUartPathTest, PowerManagementCapabilityIsListed) {
  SimulatedHardware hw(PathMachine());
  // Bit 4 of the status register says that the capability pointer at 0x34 is valid.
  EXPECT_NE(EcamRead(hw, kUartOnBus1, 0x06, AccessWidth::k16) & 0x10, 0u);
  const uint32_t capability = EcamRead(hw, kUartOnBus1, 0x34, AccessWidth::k8);
  // The pointer reads 0x44, the capability's start, and the PMCSR follows at offset 4, which is
  // 0x48.
  EXPECT_EQ(capability + 4, kUartPmcsr);
  EXPECT_EQ(EcamRead(hw, kUartOnBus1, static_cast<uint16_t>(capability), AccessWidth::k8), 0x01u);
  EXPECT_EQ(EcamRead(hw, kUartOnBus1, kUartPmcsr, AccessWidth::k16) & 3, 3u);
}

}  // namespace
}  // namespace zorvane::sim
