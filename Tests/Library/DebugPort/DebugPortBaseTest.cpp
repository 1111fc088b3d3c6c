// Register base discovery: the fixed base, and a PCI UART behind two bridges, reached through an
// I/O or a memory BAR; each check that makes discovery give up.
#include "Library/DebugPort/DebugPortBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "Library/DebugPort/DebugPortInitialize.h"
#include "Library/DebugPort/DebugPortWrite.h"
#include "Tests/Library/DebugPort/DebugPortBench.h"

namespace zorvane::test {
namespace {

// Bus numbers match what PathMachine programs: bridge 0 sits on bus 0 and opens bus 1, and bridge
// 1 sits on bus 1 and opens bus 2, where the UART is.
constexpr sim::PciLocation kBridge0{0, 0x1C, 0};
constexpr sim::PciLocation kBridge1{1, 0x00, 0};
constexpr sim::PciLocation kUart{2, 0x00, 0};
constexpr uint16_t kPmcsr = 0x44;
// Passed to RegisterAccesses so that configuration accesses made through this window are not
// counted as UART register accesses.
constexpr uint64_t kEcamBase = 0x80000000;

// Bridge 0:1C.0, bridge 1:00.0 behind it, the UART at 2:00.0; PMCSR offsets in the second list.
constexpr UINT8 kPath[] = {0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0xFF};
// Each hop takes four bytes: device, function, PMCSR offset and a byte left 0 here; 0xFF ends the
// path. An offset of 0, as in kPath, names no PMCSR for that hop.
constexpr UINT8 kPathWithPmcsr[] = {0x1C, 0x00, kPmcsr, 0x00, 0x00, 0x00, kPmcsr, 0x00,
                                    0x00, 0x00, kPmcsr, 0x00, 0xFF};
// Device and function numbers carry bits above their fields, which address nothing.
constexpr UINT8 kPathWithHighBits[] = {0xFC, 0xF8, 0x00, 0x00, 0xE0, 0x08, 0x00, 0x00,
                                       0x20, 0x00, 0x00, 0x00, 0xFF};

// Being constexpr lets the results be namespace-scope constants, which the templates below take by
// reference; a settings object built at run time could not be a template argument.
constexpr DebugPortSettings PathSettings(const UINT8* path, UINTN size, bool mmio) {
  DebugPortSettings settings = BuildDebugPortSettings;
  settings.PciPath = path;
  settings.PciPathSize = size;
  settings.UseMmio = mmio;
  // The address given to a BAR that holds none. Both values lie inside the windows of both
  // bridges: 0xE010 in 0xE000-0xEFFF, and 0x90001000 in 0x90000000-0x900FFFFF.
  settings.UartBase = mmio ? 0x90001000 : 0xE010;
  return settings;
}

// The size counts the 0xFF terminator, so it is 13 for three hops.
constexpr DebugPortSettings kIoPath = PathSettings(kPath, sizeof kPath, false);
constexpr DebugPortSettings kMmioPath = PathSettings(kPath, sizeof kPath, true);
constexpr DebugPortSettings kIoPathWithPmcsr =
    PathSettings(kPathWithPmcsr, sizeof kPathWithPmcsr, false);
// Masked to five device bits and three function bits, 0xFC gives 0x1C and 0xF8 gives 0, so this
// path must lead to the same devices as kPath.
constexpr DebugPortSettings kIoPathWithHighBits =
    PathSettings(kPathWithHighBits, sizeof kPathWithHighBits, false);

// Settings are template arguments, so each case has its own instantiations; plain function
// pointers let one table hold them all.
struct DebugPortUnderTest {
  UINTN (*find)();
  EFI_STATUS (*initialize)();
  UINTN (*write)(const UINT8*, UINTN);
};

template <const DebugPortSettings& Settings>
constexpr DebugPortUnderTest kPort{&FindDebugPortBase<Settings>, &InitializeDebugPort<Settings>,
                                   &WriteDebugPort<Settings>};

// I/O windows: bridge 0 0xE000-0xFFFF, bridge 1 0xE000-0xEFFF. Memory windows: bridge 0
// 0x90000000-0x90FFFFFF, bridge 1 0x90000000-0x900FFFFF.
sim::MachineDescription PathMachine(std::vector<uint32_t> bars) {
  // COM A stays reachable in this machine as well, so a test can show that output for the PCI UART
  // did not go there instead.
  sim::MachineDescription description = ReachableComAMachine();
  sim::PciBridgeDescription bridge0;
  bridge0.device = kBridge0.device;
  bridge0.secondary_bus = 1;
  bridge0.subordinate_bus = 2;
  // The upper four bits of an I/O window register are address bits 15:12, and a limit extends to
  // the end of its 4 KiB block: 0xE0 starts at 0xE000 and 0xF0 ends at 0xFFFF.
  bridge0.io_base = 0xE0;
  bridge0.io_limit = 0xF0;
  // Memory window registers hold address bits 31:20 in their upper twelve bits, and a limit covers
  // its whole 1 MiB block: 0x90F0 ends at 0x90FFFFFF.
  bridge0.memory_base = 0x9000;
  bridge0.memory_limit = 0x90F0;
  // The copy keeps both window bases and the subordinate bus number; only the limits are narrowed,
  // which keeps the inner windows inside the outer ones. A change to bridge 0 above therefore
  // reaches bridge 1 too.
  sim::PciBridgeDescription bridge1 = bridge0;
  bridge1.device = kBridge1.device;
  bridge1.secondary_bus = 2;
  bridge1.io_limit = 0xE0;
  bridge1.memory_limit = 0x9000;
  sim::PciUartDescription uart;
  uart.device = kUart.device;
  uart.bars = std::move(bars);
  description.pci_uart_path.bridges = {bridge0, bridge1};
  description.pci_uart_path.uart = uart;
  return description;
}

// Matches the exact starting register and keeps log order; a write that begins at a neighbouring
// offset is not returned.
std::vector<sim::AccessRecord> ConfigWrites(const sim::AccessLog& log, sim::PciLocation location,
                                            uint16_t reg) {
  std::vector<sim::AccessRecord> found;
  for (const sim::AccessRecord& record : log.Of(sim::AccessKind::kPciConfig)) {
    if (record.direction == sim::AccessDirection::kWrite && record.location == location &&
        record.reg == reg) {
      found.push_back(record);
    }
  }
  return found;
}

// At 20 bytes this is longer than one 16-byte burst, so a complete transmission also covers a
// repeated base lookup.
const std::string kMessage = "through the bridges\n";

TEST(DebugPortBase, FixedBaseWithoutAnyConfigurationAccess) {
  DebugPortBench bench(PathMachine({0x00000001}));

  EXPECT_EQ(FindDebugPortBase<BuildDebugPortSettings>(), 0x3F8u);

  // Records() holds accesses of every kind, so this rules out port and memory accesses as well as
  // configuration ones.
  EXPECT_TRUE(bench.hardware.Log().Records().empty());
}

struct FoundCase {
  const char* name;
  DebugPortUnderTest port;
  bool mmio;
  std::vector<uint32_t> bars;
  uint32_t claimed_bar;  // index of the BAR that gives the base
  UINTN base;
  // False where the BAR already holds an address inside the bridge windows, which discovery must
  // keep rather than replace with UartBase.
  bool bar_written;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.name; }

// Bit 0 of a BAR marks I/O space and is no part of the address: 0x0000E0A1 is an I/O BAR at
// 0xE0A0, while 0x00000001 is an I/O BAR with no address yet. Discovery takes the first BAR of the
// kind that UseMmio asks for, so a BAR of the other kind in front moves the claimed index to 1.
const FoundCase kFoundCases[] = {
    {"IoBarClaimed", kPort<kIoPath>, false, {0x00000001}, 0, 0xE010, true},
    {"IoBarAlreadyAssignedKeepsIt", kPort<kIoPath>, false, {0x0000E0A1}, 0, 0xE0A0, false},
    {"FirstIoBarAfterAMemoryBar", kPort<kIoPath>, false, {0x00000000, 0x00000001}, 1, 0xE010, true},
    {"MemoryBarClaimed", kPort<kMmioPath>, true, {0x00000000}, 0, 0x90001000, true},
    {"MemoryBarAlreadyAssignedKeepsIt", kPort<kMmioPath>, true, {0x90004000}, 0, 0x90004000, false},
    {"FirstMemoryBarAfterAnIoBar", kPort<kMmioPath>, true, {0x00000001, 0x00000000}, 1, 0x90001000,
     true},
    {"DeviceAndFunctionMasked", kPort<kIoPathWithHighBits>, false, {0x00000001}, 0, 0xE010, true},
};

class DebugPortFoundTest : public ::testing::TestWithParam<FoundCase> {};

TEST_P(DebugPortFoundTest, FindsTheUartBehindTheBridgesAndWritesThroughThem) {
  const FoundCase& c = GetParam();
  DebugPortBench bench(PathMachine(c.bars));
  sim::SimulatedHardware& hw = bench.hardware;
  // Command register bit 0 enables I/O decode and bit 1 memory decode. The checks below mask with
  // 0x3 and compare for equality, so turning on the unneeded kind fails as well.
  const uint16_t decode = c.mmio ? 0x0002 : 0x0001;
  // BARs are four bytes apart from offset 0x10, so index 1 is at 0x14.
  const uint16_t bar = static_cast<uint16_t>(0x10 + 4 * c.claimed_bar);

  EXPECT_EQ(c.port.find(), c.base);

  // Counted before initialize and write run, so the number belongs to the single find call above.
  EXPECT_EQ(ConfigWrites(hw.Log(), kUart, bar).size(), c.bar_written ? 1u : 0u);
  EXPECT_EQ(hw.PciUartDevice()->BarAddress(c.claimed_bar), c.base);
  EXPECT_EQ(hw.PciUartDevice()->Peek(0x04, sim::AccessWidth::k16) & 0x3, decode);
  EXPECT_EQ(hw.PathBridge(0).Peek(0x04, sim::AccessWidth::k16) & 0x3, decode);
  EXPECT_EQ(hw.PathBridge(1).Peek(0x04, sim::AccessWidth::k16) & 0x3, decode);

  ASSERT_EQ(c.port.initialize(), EFI_SUCCESS);
  EXPECT_EQ(c.port.write(reinterpret_cast<const UINT8*>(kMessage.data()), kMessage.size()),
            kMessage.size());
  EXPECT_EQ(hw.PciUartDevice()->Uart().Transmitted(), kMessage);
  EXPECT_EQ(hw.PciUartDevice()->Uart().LineControl(), 0x03);
  EXPECT_TRUE(hw.ComA().Transmitted().empty());
}

// The case name becomes part of the test name, so googletest needs it to be unique within the
// table and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(PciPath, DebugPortFoundTest, ::testing::ValuesIn(kFoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A UART and bridges in D3: decode and D0 for the UART first, then for each bridge from bus 0
// down; then the UART's FIFO set-up, lost by the reset of leaving D3, once the path forwards it.
TEST(DebugPortBase, UartDecodeAndPowerStateAreSetBeforeThoseOfTheBridges) {
  sim::MachineDescription description = PathMachine({0x00000001});
  // The description must offer PMCSR at the same offset that kPathWithPmcsr names, otherwise
  // discovery would address a register that is not there.
  for (auto& bridge : description.pci_uart_path.bridges) {
    bridge.pmcsr_offset = kPmcsr;
    bridge.power_state = 3;
  }
  description.pci_uart_path.uart->pmcsr_offset = kPmcsr;
  description.pci_uart_path.uart->power_state = 3;
  DebugPortBench bench(description);
  sim::SimulatedHardware& hw = bench.hardware;

  EXPECT_EQ(kPort<kIoPathWithPmcsr>.find(), 0xE010u);

  // Configuration and port writes go into one list because the order between the two kinds
  // matters: the FCR write has to come after the last bridge is set up.
  std::vector<std::string> writes;
  for (const sim::AccessRecord& record : hw.Log().Records()) {
    if (record.direction != sim::AccessDirection::kWrite) {
      continue;
    }
    if (record.kind == sim::AccessKind::kPciConfig) {
      char text[64];
      // The text leaves out the value, so the comparison below fixes order and target only; the
      // power states are checked separately further down.
      std::snprintf(text, sizeof text, "cfg %s +%X", sim::ToString(record.location).c_str(),
                    record.reg);
      writes.emplace_back(text);
    } else if (record.kind == sim::AccessKind::kPort) {
      writes.push_back(PortWrite(static_cast<uint16_t>(record.address),
                                 static_cast<uint32_t>(record.value)));
    }
  }
  // Must produce the same text as the loop above, since the lists are compared as strings.
  const auto at = [](sim::PciLocation location, uint16_t reg) {
    char text[64];
    std::snprintf(text, sizeof text, "cfg %s +%X", sim::ToString(location).c_str(), reg);
    return std::string(text);
  };
  EXPECT_EQ(writes, (std::vector<std::string>{
                        at(kUart, 0x10), at(kUart, 0x04), at(kUart, kPmcsr),
                        at(kBridge0, 0x04), at(kBridge0, kPmcsr),
                        at(kBridge1, 0x04), at(kBridge1, kPmcsr),
                        PortWrite(0xE012, 0x01)}));  // FCR: FIFO control setting AND 0x21
  // The set-up took effect: the FIFOs are on and a report goes out whole.
  EXPECT_TRUE(hw.PciUartDevice()->Uart().FifosEnabled());
  // These 15 bytes fit in one 16-byte burst. With the FIFOs still off the write would take none of
  // them, so the full count depends on the FCR write made during discovery.
  const std::string report = "ASSERT x(1): y\n";
  EXPECT_EQ(kPort<kIoPathWithPmcsr>.write(reinterpret_cast<const UINT8*>(report.data()),
                                         report.size()),
            report.size());
  EXPECT_EQ(hw.PciUartDevice()->Uart().Transmitted(), report);
  EXPECT_EQ(hw.PciUartDevice()->PowerState(), 0);
  EXPECT_EQ(hw.PathBridge(0).PowerState(), 0);
  EXPECT_EQ(hw.PathBridge(1).PowerState(), 0);

  // Already in D0: decode is OR-ed in again, PMCSR and FCR are left alone.
  hw.Log().Clear();
  EXPECT_EQ(kPort<kIoPathWithPmcsr>.find(), 0xE010u);
  // Looking up the base again must stay free of side effects on a working port, because a write
  // repeats the lookup before each burst.
  EXPECT_TRUE(ConfigWrites(hw.Log(), kUart, kPmcsr).empty());
  EXPECT_TRUE(hw.Log().Of(sim::AccessKind::kPort).empty());
}

// The change is applied to the description before the machine is built from it, so discovery meets
// the fault from its first access.
struct FailureCase {
  const char* name;
  DebugPortUnderTest port;
  std::vector<uint32_t> bars;
  void (*change)(sim::MachineDescription&);
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Uses at(), so an index beyond the two bridges throws instead of changing unrelated memory.
sim::PciBridgeDescription& Bridge(sim::MachineDescription& description, size_t index) {
  return description.pci_uart_path.bridges.at(index);
}

// Each case starts from the working PathMachine and upsets one condition. Secondary bus 3 on
// bridge 1 exceeds its subordinate bus 2; the I/O BAR 0xD001 decodes to 0xD000, below the window;
// the memory BAR 0x90200000 passes bridge 0 but lies above bridge 1's limit of 0x900FFFFF.
const FailureCase kFailureCases[] = {
    {"SecondaryBusZero", kPort<kIoPath>, {0x00000001},
     [](sim::MachineDescription& d) { Bridge(d, 0).secondary_bus = 0; }},
    {"SecondaryBusAboveSubordinate", kPort<kIoPath>, {0x00000001},
     [](sim::MachineDescription& d) { Bridge(d, 1).secondary_bus = 3; }},
    {"IoWindowInverted", kPort<kIoPath>, {0x00000001},
     [](sim::MachineDescription& d) {
       // Base 0xF000 with limit 0xEFFF. Both values stay within the parent's 0xE000-0xFFFF, so
       // only the comparison of base with limit can reject them.
       Bridge(d, 1).io_base = 0xF0;
       Bridge(d, 1).io_limit = 0xE0;
     }},
    {"IoWindowBaseBelowParentBase", kPort<kIoPath>, {0x00000001},
     [](sim::MachineDescription& d) { Bridge(d, 1).io_base = 0xD0; }},
    {"IoWindowBaseAboveParentLimit", kPort<kIoPath>, {0x00000001},
     [](sim::MachineDescription& d) {
       // The parent now ends at 0xEFFF and the child spans 0xF000-0xFFFF: a well-formed window
       // that lies wholly above its parent.
       Bridge(d, 0).io_limit = 0xE0;
       Bridge(d, 1).io_base = 0xF0;
       Bridge(d, 1).io_limit = 0xF0;
     }},
    {"IoWindowLimitAboveParentLimit", kPort<kIoPath>, {0x00000001},
     [](sim::MachineDescription& d) {
       // The child's base is still inside the parent, but its limit of 0xFFFF passes the parent's
       // 0xEFFF.
       Bridge(d, 0).io_limit = 0xE0;
       Bridge(d, 1).io_limit = 0xF0;
     }},
    {"ThirtyTwoBitIoLimitAboveHostWindow", kPort<kIoPath>, {0x00000001},
     [](sim::MachineDescription& d) {
       // A low nibble of 1 marks 32-bit I/O addressing, where the upper register supplies bits
       // 31:16. The limit is then 0x1FFFF; without the upper half it would read as an acceptable
       // 0xFFFF.
       Bridge(d, 0).io_base = 0xE1;
       Bridge(d, 0).io_limit = 0xF1;
       Bridge(d, 0).io_limit_upper = 0x0001;
     }},
    {"NoIoBar", kPort<kIoPath>, {0x00000000, 0x00000000}, [](sim::MachineDescription&) {}},
    {"IoBarAssignedOutsideWindow", kPort<kIoPath>, {0x0000D001}, [](sim::MachineDescription&) {}},
    {"IoBarClaimedOutsideWindow", kPort<kIoPath>, {0x00000001},
     [](sim::MachineDescription& d) {
       // Bridge 1's window of 0xF000-0xFFFF is valid in itself, but the address to be claimed,
       // 0xE010, falls below it.
       Bridge(d, 1).io_base = 0xF0;
       Bridge(d, 1).io_limit = 0xF0;
     }},
    {"MemoryWindowInverted", kPort<kMmioPath>, {0x00000000},
     [](sim::MachineDescription& d) {
       // Base 0x90100000 with limit 0x900FFFFF, both within the parent's window, so again only the
       // inversion is wrong.
       Bridge(d, 1).memory_base = 0x9010;
       Bridge(d, 1).memory_limit = 0x9000;
     }},
    {"MemoryWindowBaseBelowParentBase", kPort<kMmioPath>, {0x00000000},
     [](sim::MachineDescription& d) { Bridge(d, 1).memory_base = 0x8FF0; }},
    {"MemoryWindowLimitAboveParentLimit", kPort<kMmioPath>, {0x00000000},
     [](sim::MachineDescription& d) { Bridge(d, 1).memory_limit = 0x9100; }},
    // A BAR that is not implemented reads 0, which looks like a memory BAR: only six I/O BARs
    // leave none of the memory kind.
    {"NoMemoryBar", kPort<kMmioPath>, std::vector<uint32_t>(6, 0x00000001),
     [](sim::MachineDescription&) {}},
    {"MemoryBarAssignedOutsideWindow", kPort<kMmioPath>, {0x90200000},
     [](sim::MachineDescription&) {}},
};

class DebugPortNotFoundTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DebugPortNotFoundTest, NoBaseMeansDeviceErrorAndWritesThatTouchNoRegister) {
  const FailureCase& c = GetParam();
  sim::MachineDescription description = PathMachine(c.bars);
  c.change(description);
  DebugPortBench bench(description);
  sim::SimulatedHardware& hw = bench.hardware;

  // Zero is the value that stands for no base found, and the callers below turn it into an error
  // or an empty write.
  EXPECT_EQ(c.port.find(), 0u);
  EXPECT_TRUE(RegisterAccesses(hw.Log(), kEcamBase).empty());
  // Decode must still be off after a failure, so the enabling step has to stay behind the checks
  // that can reject the path.
  EXPECT_EQ(hw.PciUartDevice()->Peek(0x04, sim::AccessWidth::k16) & 0x3, 0)
      << "no decode turned on";

  hw.Log().Clear();
  EXPECT_EQ(c.port.initialize(), EFI_DEVICE_ERROR);
  EXPECT_EQ(PortTrace(hw.Log()).size(), 25u) << "the platform hook's accesses, nothing after";

  hw.Log().Clear();
  EXPECT_EQ(c.port.write(reinterpret_cast<const UINT8*>(kMessage.data()), kMessage.size()), 0u);
  // A zero-length write on a port without a base is held to the same rule: it returns 0 and
  // touches no register.
  EXPECT_EQ(c.port.write(reinterpret_cast<const UINT8*>(kMessage.data()), 0), 0u);
  EXPECT_TRUE(RegisterAccesses(hw.Log(), kEcamBase).empty());
  EXPECT_TRUE(hw.PciUartDevice()->Uart().Transmitted().empty());
}

INSTANTIATE_TEST_SUITE_P(PciPath, DebugPortNotFoundTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// WriteDebugPort looks the base up again before each burst. The 40 bytes would go out as 16, 16
// and 8; here the second lookup fails, and the result is 0 although 16 bytes have already left.
TEST(DebugPortBase, LookupFailingBeforeABurstEndsTheWriteWithZero) {
  DebugPortBench bench(PathMachine({0x00000001}));
  sim::SimulatedHardware& hw = bench.hardware;
  ASSERT_EQ(kPort<kIoPath>.initialize(), EFI_SUCCESS);
  sim::Uart16550& uart = hw.PciUartDevice()->Uart();
  size_t sent = 0;
  // Installed after initialisation so that counting starts with the message. The short-circuit
  // keeps sent from advancing on writes to other registers.
  uart.hooks.on_write = [&](const sim::RegisterAccess& access) {
    if (access.offset == sim::uart::kData && ++sent == 16) {
      // Offset 0x19 is the secondary bus number, and 0 is the value that the SecondaryBusZero case
      // shows to be rejected. The 16th byte is the last of its burst, so the next lookup is the
      // first to see it.
      hw.PathBridge(0).Poke(0x19, sim::AccessWidth::k8, 0);  // the bridge loses its bus number
    }
  };
  const std::string message(40, 'y');

  EXPECT_EQ(kPort<kIoPath>.write(reinterpret_cast<const UINT8*>(message.data()), message.size()),
            0u);

  EXPECT_EQ(uart.Transmitted(), message.substr(0, 16));
}

}  // namespace
}  // namespace zorvane::test
