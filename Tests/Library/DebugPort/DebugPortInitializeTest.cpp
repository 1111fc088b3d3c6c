// Initialisation on a machine whose COM A is reachable: the already-configured test and the full
// programming sequence.
#include "Library/DebugPort/DebugPortInitialize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "Library/DebugPort/DebugPort.h"
#include "Tests/Library/DebugPort/DebugPortBench.h"

namespace zorvane::test {
namespace {

constexpr uint16_t kComA = 0x3F8;
constexpr uint16_t kDll = kComA, kDlm = kComA + 1, kFcr = kComA + 2, kIir = kComA + 2,
                   kLcr = kComA + 3,
                   kMcr = kComA + 4, kLsr = kComA + 5;

// Sets the UART's line control and divisor latch as earlier software would have left them.
void Configure(sim::Uart16550& uart, uint8_t lcr, uint16_t divisor) {
  uart.Poke(3, 0x80);
  uart.Poke(0, static_cast<uint8_t>(divisor & 0xFF));
  uart.Poke(1, static_cast<uint8_t>(divisor >> 8));
  uart.Poke(3, lcr);
}

// The accesses after the platform hook's: from the first access to a COM A register on.
std::vector<std::string> TraceFromFirstUartAccess(const sim::AccessLog& log) {
  const std::vector<std::string> trace = PortTrace(log);
  const auto first = std::find(trace.begin(), trace.end(), PortRead(kLcr));
  return {first, trace.end()};
}

TEST(DebugPortInitialize, ProgramsAnUnconfiguredPortInOrder) {
  DebugPortBench bench(ReachableComAMachine());
  sim::SimulatedHardware& hw = bench.hardware;
  hw.Cmos().Poke(0x6F, 0x04);  // 19200 baud: divisor 6
  Configure(hw.ComA(), 0x1B, 0x0C01);
  hw.ComA().HoldTransmitterBusy(2);

  EXPECT_EQ(InitializeDebugPort(), EFI_SUCCESS);

  const std::vector<std::string> expected = {
      PortRead(kLcr),                                  // line-control half
      PortRead(kLcr), PortWrite(kLcr, 0x9B),           // DLAB on, read-modify-write
      PortRead(kDlm), PortRead(kDll),                  // the latch now in the port
      PortRead(kLcr), PortWrite(kLcr, 0x1B),           // DLAB off, read-modify-write
      PortRead(kIir),                                  // FIFO half
      PortWrite(0x70, 0x6F), PortRead(0x71),           // the CMOS rate selection
      PortRead(kLsr), PortRead(kLsr), PortRead(kLsr),  // transmitter idle, twice held busy
      PortWrite(kLcr, 0x80), PortWrite(kDlm, 0x00), PortWrite(kDll, 0x06),
      PortWrite(kLcr, 0x03), PortWrite(kFcr, 0x00), PortWrite(kFcr, 0x01), PortWrite(kMcr, 0x00)};
  EXPECT_EQ(TraceFromFirstUartAccess(hw.Log()), expected);
  EXPECT_EQ(hw.ComA().Divisor(), 6);
  EXPECT_EQ(hw.ComA().LineControl(), 0x03);
  EXPECT_TRUE(hw.ComA().FifosEnabled());
  EXPECT_EQ(hw.ComA().ModemControl(), 0x00);
  EXPECT_EQ(hw.ComA().BytesWrittenWhileBusy(), 0u);
}

TEST(DebugPortInitialize, AtPowerOnMakesComAReachableAndPrograms) {
  DebugPortBench bench(PowerOnMachine());
  sim::SimulatedHardware& hw = bench.hardware;

  EXPECT_EQ(InitializeDebugPort(), EFI_SUCCESS);
  const std::string text = "ok\n";
  EXPECT_EQ(WriteDebugPort(reinterpret_cast<const UINT8*>(text.data()), text.size()), 3u);

  EXPECT_EQ(hw.ComA().Divisor(), 1);
  EXPECT_EQ(hw.ComA().LineControl(), 0x03);
  EXPECT_EQ(hw.ComA().Transmitted(), text);
  EXPECT_EQ(hw.Log().Of(sim::AccessKind::kPciConfig).size(), 1u)
      << "only the LPC decode write; the fixed base needs no configuration access";
}

struct ConfiguredCase {
  const char* name;
  uint8_t lcr;
  uint16_t latch;
  bool fifos;
  uint8_t cmos;
  bool programmed;
  uint8_t lcr_after;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const ConfiguredCase& c, std::ostream* os) { *os << c.name; }

const ConfiguredCase kConfiguredCases[] = {
    {"FormatLatchAndFifosMatch", 0x03, 1, true, 0x00, false, 0x03},
    {"BreakBitTakesNoPart", 0x43, 1, true, 0x00, false, 0x43},
    {"DlabLeftSetIsClearedButNotReprogrammed", 0x83, 1, true, 0x00, false, 0x03},
    {"LatchAtSelectedRate9600", 0x03, 12, true, 0x06, false, 0x03},
    {"LatchAtSelectedRate57600", 0x03, 2, true, 0x02, false, 0x03},
    {"LatchAtSettingsRateButCmosSelects9600", 0x03, 1, true, 0x06, true, 0x03},
    {"LatchAtAnotherRate", 0x03, 6, true, 0x00, true, 0x03},
    {"LatchZero", 0x03, 0, true, 0x00, true, 0x03},
    {"FormatDiffersInParity", 0x0B, 1, true, 0x00, true, 0x03},
    {"FormatDiffersInWordLength", 0x02, 1, true, 0x00, true, 0x03},
    // Left so, the port would take no report at all: every write sees IIR bits 7:6 at 00.
    {"FifosOffAtTheWantedFormatAndRate", 0x03, 1, false, 0x00, true, 0x03},
    {"FifosOffAtTheSelectedRate9600", 0x03, 12, false, 0x06, true, 0x03},
};

class DebugPortConfiguredTest : public ::testing::TestWithParam<ConfiguredCase> {};

TEST_P(DebugPortConfiguredTest, PortAtTheWantedFormatFifosAndSelectedRateIsLeftAlone) {
  const ConfiguredCase& c = GetParam();
  DebugPortBench bench(ReachableComAMachine());
  sim::SimulatedHardware& hw = bench.hardware;
  hw.Cmos().Poke(0x6F, c.cmos);
  Configure(hw.ComA(), c.lcr, c.latch);
  hw.ComA().Poke(2, c.fifos ? 0x01 : 0x00);

  EXPECT_EQ(InitializeDebugPort(), EFI_SUCCESS);

  const std::vector<std::string> trace = TraceFromFirstUartAccess(hw.Log());
  const bool fcr_written = std::find(trace.begin(), trace.end(), PortWrite(kFcr, 0x01)) != trace.end();
  EXPECT_EQ(fcr_written, c.programmed);
  EXPECT_EQ(trace.size(), c.programmed ? 18u : 10u);
  const uint16_t rate_divisor = std::vector<uint16_t>{1, 2, 6, 12}[(c.cmos & 0x06) >> 1];
  EXPECT_EQ(hw.ComA().Divisor(), c.programmed ? rate_divisor : c.latch);
  EXPECT_EQ(hw.ComA().LineControl(), c.lcr_after);
  EXPECT_TRUE(hw.ComA().FifosEnabled());
  const std::string text = "reported\n";
  EXPECT_EQ(WriteDebugPort(reinterpret_cast<const UINT8*>(text.data()), text.size()), text.size());
  EXPECT_EQ(hw.ComA().Transmitted(), text);
}

INSTANTIATE_TEST_SUITE_P(AlreadyConfigured, DebugPortConfiguredTest,
                         ::testing::ValuesIn(kConfiguredCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Other line and FIFO settings are written as given, the FIFO reset bits and LCR bits 7:6
// stripped.
constexpr DebugPortSettings kOtherLineSettings = [] {
  DebugPortSettings settings = BuildDebugPortSettings;
  settings.LineControl = 0xDF;  // 0x1F: 8 data bits, 2 stop bits, even parity
  settings.FifoControl = 0xE7;  // FIFO on, 64-byte mode, resets, trigger level
  return settings;
}();

TEST(DebugPortInitialize, WritesOnlyTheUsedBitsOfLineAndFifoSettings) {
  DebugPortBench bench(ReachableComAMachine());
  sim::SimulatedHardware& hw = bench.hardware;

  EXPECT_EQ(InitializeDebugPort<kOtherLineSettings>(), EFI_SUCCESS);

  const std::vector<std::string> trace = TraceFromFirstUartAccess(hw.Log());
  ASSERT_EQ(trace.size(), 18u);
  EXPECT_EQ(trace[14], PortWrite(kLcr, 0x1F));
  EXPECT_EQ(trace[16], PortWrite(kFcr, 0x21));
}

TEST(DebugPortInitialize, SecondRunFindsThePortConfigured) {
  DebugPortBench bench(ReachableComAMachine());
  sim::SimulatedHardware& hw = bench.hardware;
  hw.Cmos().Poke(0x6F, 0x02);
  ASSERT_EQ(InitializeDebugPort(), EFI_SUCCESS);
  hw.Log().Clear();

  EXPECT_EQ(InitializeDebugPort(), EFI_SUCCESS);

  const std::vector<std::string> trace = TraceFromFirstUartAccess(hw.Log());
  EXPECT_EQ(trace.size(), 10u) << "tests only: no wait, no register written but DLAB";
  EXPECT_EQ(hw.ComA().Divisor(), 2);
}

}  // namespace
}  // namespace zorvane::test
