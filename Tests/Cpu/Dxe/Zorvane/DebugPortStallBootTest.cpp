// A debug port that never takes a byte does not hold the boot: the driver module booted on a
// machine whose COM A never drains its transmitter, and, built with hardware flow control and
// cable detection, on one with no cable. Every processor has a report to send (the platform
// records are missing); the port is waited for once, for one bound, and the page is published
// as on a working port.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "Simulator/Machine/Machine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"
#include "Tests/Cpu/Dxe/Zorvane/VariedMachine.h"

namespace zorvane::test {
namespace {

// The bound of one wait with the 16-byte FIFO: 125,000 polls for each byte of a burst, enough
// for a working port at 9600 baud however fast the register reads.
constexpr uint64_t kPollBound = 16 * 125'000;

constexpr size_t kProcessors = 4;

struct StallCase {
  const char* name;
  bool flow_control;         // the module built with flow control and cable detection
  uint32_t polled_register;  // the UART register the one wait polls
  void (*stall)(sim::Uart16550&);
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

const StallCase kStallCases[] = {
    {"TransmitterNeverDrains", false, sim::uart::kLineStatus,
     [](sim::Uart16550& uart) { uart.HoldTransmitterBusy(sim::Uart16550::kHoldForever); }},
    {"FlowControlWithNoCable", true, sim::uart::kModemStatus,
     [](sim::Uart16550& uart) { uart.SetModemLines(/*cts=*/false, /*dsr=*/false); }},
};

class DebugPortStallBootTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(DebugPortStallBootTest, TheBootCompletesAndPublishesThePage) {
  const StallCase& c = GetParam();
  sim::MachineDescription description = VariedMachine("stalled debug port", kProcessors);
  description.platform_records.platform_info_present = false;
  // COM A as earlier firmware left it, so initialisation leaves it alone and the first report
  // is what meets the stalled port.
  description.uart_at_boot = {.line_control = 0x03, .divisor = 1, .fifos_enabled = true};
  sim::Machine machine(description);
  sim::Uart16550& uart = machine.Hardware().ComA();
  c.stall(uart);
  uint64_t polls = 0;
  uart.hooks.on_read = [&](const sim::RegisterAccess& access) {
    polls += access.offset == c.polled_register ? 1 : 0;
  };
  machine.Hardware().Log().SetEnabled(false);  // it would hold every poll

  const sim::DriverModule driver(c.flow_control ? std::filesystem::path(ZORVANE_FLOW_CONTROL_DRIVER)
                                                : sim::DriverModule::DefaultPath());
  const sim::BootResult result = machine.BootDriver(driver);

  ASSERT_FALSE(result.aborted) << *result.aborted;
  EXPECT_EQ(result.status, EFI_SUCCESS);
  EXPECT_EQ(result.uart_output, "");
  EXPECT_EQ(result.breakpoints, kProcessors) << "every processor reported its missing record";
  EXPECT_EQ(polls, kPollBound) << "the port was not waited for exactly once";
  ExpectProcessorPage(
      machine.Hii(),
      ExpectedPage{.total_line_en = TotalLine(kProcessors),
                   .total_line_fr = TotalLine(kProcessors),
                   .lines = PageLines(ExpectedProcessorRows(
                       description, machine.Firmware().TscFrequencyEntry().value_or(0)))});
}

INSTANTIATE_TEST_SUITE_P(Ports, DebugPortStallBootTest, ::testing::ValuesIn(kStallCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane::test
