// The machine as a whole: what a description may hold, how the chipset's registers decide where
// the legacy UARTs answer, and virtual time.
#include "Simulator/Hardware/SimulatedHardware.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <stdexcept>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

using test::In8;
using test::Out32;
using test::Out8;

// Tests the assembled machine, from the description it accepts to the time it keeps. The first
// group spoils one field of a valid description and expects the constructor to throw with a
// message that names the problem and the machine. The COM port tests then vary the LPC bridge and
// super-I/O settings, which must agree before a UART answers, and replay the sequence that opens
// both ports from a closed state. The last test shows that time moves with Pause and not with
// register accesses.
struct BadDescriptionCase {
  const char* name;
  std::function<void(MachineDescription&)> spoil;
  const char* message;
};

class BadDescriptionTest : public ::testing::TestWithParam<BadDescriptionCase> {};
void PrintTo(const BadDescriptionCase& c, std::ostream* out) { *out << c.name; }

TEST_P(BadDescriptionTest, IsRefusedWithTheFieldNamed) {
  MachineDescription description = test::OneProcessorMachine("bad");
  GetParam().spoil(description);
  try {
    SimulatedHardware hw(description);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
        << error.what();
    // The machine's name has to appear as well, so that a test with several descriptions shows
    // which one was refused.
    EXPECT_NE(std::string(error.what()).find("'bad'"), std::string::npos) << error.what();
  }
}

// The value 1 makes each BAR an unassigned I/O BAR. A PCI function has room for six, so a count of
// 7 must be refused.
PciUartDescription UartWithBars(size_t count) {
  PciUartDescription uart;
  uart.bars.assign(count, 1);
  return uart;
}

// 0x80100000 is a multiple of 1 MiB, which is not enough alignment for the window. A PMCSR at 0x40
// would put its capability at 0x3C, inside the header, and 0x46 is not a multiple of four. Device
// numbers have five bits, so 32 is the first out of range, while 31 is valid but already taken by
// the LPC bridge.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, BadDescriptionTest,
    ::testing::Values(
        BadDescriptionCase{"NoProcessors", [](auto& d) { d.processors.clear(); }, "no processors"},
        BadDescriptionCase{"StoppedTsc", [](auto& d) { d.tsc_frequency_hz = 0; },
                           "tsc_frequency_hz is 0"},
        BadDescriptionCase{"MisalignedWindow", [](auto& d) { d.pcie_base = 0x80100000; },
                           "pcie_base 0x80100000 is not aligned"},
        BadDescriptionCase{"PmcsrInHeader",
                           [](auto& d) { d.pci_uart_path.bridges.push_back({.device = 1, .pmcsr_offset = 0x40}); },
                           "bridge 0 pmcsr_offset 0x40"},
        BadDescriptionCase{"PmcsrUnaligned",
                           [](auto& d) {
                             d.pci_uart_path.uart = UartWithBars(1);
                             d.pci_uart_path.uart->pmcsr_offset = 0x46;
                           },
                           "uart pmcsr_offset 0x46"},
        BadDescriptionCase{"SevenBars", [](auto& d) { d.pci_uart_path.uart = UartWithBars(7); },
                           "has 7 BARs"},
        BadDescriptionCase{"DeviceOutOfRange",
                           [](auto& d) { d.pci_uart_path.bridges.push_back({.device = 32}); },
                           "bridge 0 at device 32"},
        BadDescriptionCase{"BridgeOnTheLpcBridge",
                           [](auto& d) { d.pci_uart_path.bridges.push_back({.device = 31}); },
                           "two PCI functions at 0:31.0"}),
    [](const auto& info) { return info.param.name; });

TEST(SimulatedHardwareTest, ProcessorsAreNumberedAsDescribed) {
  MachineDescription description = test::OneProcessorMachine("three");
  description.processors.resize(3);
  // Just the last processor gets a signature, so reading it back in eax of leaf 1 proves that
  // index 2 reaches the third entry.
  description.processors[2].cpuid_signature = 0xABC;
  SimulatedHardware hw(description);
  EXPECT_EQ(hw.ProcessorCount(), 3u);
  EXPECT_EQ(hw.Processor(2).Cpuid(1).eax, 0xABCu);
  EXPECT_THROW(hw.Processor(3), std::out_of_range);
}

struct ComDecodeCase {
  const char* name;
  uint16_t decode_enables;
  uint16_t io_decode_ranges;
  uint8_t activate;
  uint16_t base;
  bool decoded_at_3f8;
};

class ComADecodeTest : public ::testing::TestWithParam<ComDecodeCase> {};
void PrintTo(const ComDecodeCase& c, std::ostream* out) { *out << c.name; }

TEST_P(ComADecodeTest, AnswersWhenTheBridgeForwardsAndLogicalDevice3IsActiveThere) {
  const ComDecodeCase& c = GetParam();
  MachineDescription description = test::OneProcessorMachine(c.name);
  description.lpc_bridge.decode_enables = c.decode_enables;
  description.lpc_bridge.io_decode_ranges = c.io_decode_ranges;
  description.super_io.uart_a_activate = c.activate;
  SimulatedHardware hw(description);
  // Poke sets the base without using the super-I/O's ports at 0x370, which these cases leave
  // undecoded by the bridge. 0x3F8 is split into 0x03 and 0xF8.
  hw.SuperIo().Poke(superio::kLogicalDeviceComA, superio::kIoBaseHigh, c.base >> 8);
  hw.SuperIo().Poke(superio::kLogicalDeviceComA, superio::kIoBaseLow, c.base & 0xFF);

  Out8(hw, 0x3F8 + uart::kScratch, 0x3C);
  // The scratch register has no side effects, so reading 0x3C back shows that both the write and
  // the read arrived. The accesses stay at 0x3F8 even where the case moves the base.
  EXPECT_EQ(In8(hw, 0x3F8 + uart::kScratch), c.decoded_at_3f8 ? 0x3C : 0xFF);
  EXPECT_EQ(In8(hw, 0x3F8 + uart::kLineStatus), c.decoded_at_3f8 ? 0x60 : 0xFF);
}

// Activate values 0x03 and 0x02 differ in bit 0 alone, and so does the outcome. In
// LogicalDeviceElsewhere the bridge forwards 0x3F8, but the UART sits at 0x2F8 and nothing on the
// LPC bus answers.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ComADecodeTest,
    ::testing::Values(ComDecodeCase{"AllHold", 0x0001, 0x0000, 0x01, 0x3F8, true},
                      ComDecodeCase{"ActivateBit0IsWhatCounts", 0x0001, 0x0000, 0x03, 0x3F8, true},
                      ComDecodeCase{"LpcComAOff", 0x0002, 0x0010, 0x01, 0x3F8, false},
                      ComDecodeCase{"LpcComARangeMoved", 0x0001, 0x0001, 0x01, 0x3F8, false},
                      ComDecodeCase{"LogicalDeviceInactive", 0x0001, 0x0000, 0x02, 0x3F8, false},
                      ComDecodeCase{"LogicalDeviceElsewhere", 0x0003, 0x0010, 0x01, 0x2F8, false}),
    [](const auto& info) { return info.param.name; });

// The platform hook's sequence: LPC decode through 0xCF8/0xCFC, then the super-I/O tables.
void OpenLegacySerialPorts(SimulatedHardware& hw) {
  // The bridge has to come first: 0x1010 and 0x040B also open the range at 0x370, and until then
  // the table writes below would not reach the super-I/O.
  Out32(hw, 0xCF8, 0x8000F880);
  Out32(hw, 0xCFC, 0x040B1010);
  // Pairs of register index and value. Index 0x07 selects the logical device that the following
  // pairs apply to: 3 is COM A with base 0x03F8 and interrupt 4, 2 is COM B with base 0x02F8 and
  // interrupt 3. Index 0x30 activates a device after its base and interrupt are set.
  const uint8_t uart_table[][2] = {{0x07, 0x03}, {0x60, 0x03}, {0x61, 0xF8}, {0x70, 0x04},
                                   {0x30, 0x01}, {0x07, 0x02}, {0x60, 0x02}, {0x61, 0xF8},
                                   {0x70, 0x03}, {0x30, 0x01}};
  for (const auto& entry : uart_table) {
    // The index write picks the register that the next write to 0x371 goes to, so the two can't be
    // swapped.
    Out8(hw, 0x370, entry[0]);
    Out8(hw, 0x371, entry[1]);
  }
}

TEST(SimulatedHardwareTest, ThePlatformHookSequenceOpensBothComPorts) {
  MachineDescription description = test::OneProcessorMachine("hook");
  // Everything the hook must set starts at zero, so the UARTs can't answer because of default
  // values.
  description.lpc_bridge.decode_enables = 0x0000;
  description.lpc_bridge.io_decode_ranges = 0x0000;
  description.super_io.uart_a_activate = 0x00;
  description.super_io.uart_b_activate = 0x00;
  SimulatedHardware hw(description);
  Out8(hw, 0x3F8, 'x');
  // The bus accepts the early write but no UART takes it, so 'x' must also be absent from the "A"
  // expected later.
  EXPECT_TRUE(hw.ComA().Transmitted().empty()) << "nothing decodes 0x3F8 before the hook";

  OpenLegacySerialPorts(hw);
  Out8(hw, 0x3F8, 'A');
  Out8(hw, 0x2F8, 'B');
  EXPECT_EQ(hw.ComA().Transmitted(), "A");
  EXPECT_EQ(hw.ComB().Transmitted(), "B");
  EXPECT_EQ(hw.SuperIo().Peek(superio::kLogicalDeviceComA, superio::kInterrupt), 4);
}

TEST(SimulatedHardwareTest, PauseIsTheOnlyCostAndTheWatchdogCatchesEndlessWaits) {
  SimulatedHardware hw(test::OneProcessorMachine("watchdog"));
  (void)In8(hw, 0x3FD);
  (void)hw.Processor(0).ReadTsc();
  // The port read and the time stamp counter read before this leave the clock at 0.
  EXPECT_EQ(hw.Clock().NowMicroseconds(), 0u);

  std::vector<uint32_t> stalled;
  // The limit allows ten pauses. The eleventh calls the handler with the number of the stalled
  // processor, here 0.
  hw.Traps().SetStallLimit(10, [&](uint32_t processor) { stalled.push_back(processor); });
  for (int pause = 0; pause < 10; ++pause) {
    hw.Pause();
  }
  EXPECT_TRUE(stalled.empty());
  hw.Pause();
  EXPECT_EQ(hw.Clock().NowMicroseconds(), 11u);
  EXPECT_EQ(stalled, std::vector<uint32_t>{0});
}

}  // namespace
}  // namespace zorvane::sim
