// The flow-control test under each combination of the flow-control and cable-detection settings,
// and a write held back by it.
#include "Library/DebugPort/DebugPortFlowControl.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Library/DebugPort/DebugPortWrite.h"
#include "Tests/Library/DebugPort/DebugPortBench.h"

namespace zorvane::test {
namespace {

constexpr UINTN kComA = 0x3F8;
constexpr uint16_t kMsr = kComA + 6;

template <bool HwFlowControl, bool DetectCable>
constexpr DebugPortSettings kFlowSettings = [] {
  DebugPortSettings settings = BuildDebugPortSettings;
  settings.HwFlowControl = HwFlowControl;
  settings.DetectCable = DetectCable;
  return settings;
}();

struct FlowCase {
  const char* name;
  bool (*writable)(UINTN);
  bool dsr;
  bool cts;
  bool expected;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

constexpr auto kOff = &IsDebugPortWritable<kFlowSettings<false, false>>;
constexpr auto kOffCable = &IsDebugPortWritable<kFlowSettings<false, true>>;
constexpr auto kOn = &IsDebugPortWritable<kFlowSettings<true, false>>;
constexpr auto kOnCable = &IsDebugPortWritable<kFlowSettings<true, true>>;

const FlowCase kFlowCases[] = {
    {"OffIgnoresDsrAndCtsLow", kOff, false, false, true},
    {"OffIgnoresNotReadyPeer", kOff, true, false, true},
    {"OffIgnoresCableDetection", kOffCable, false, false, true},
    {"OnNothingAttached", kOn, false, false, true},
    {"OnPeerPresentNotReady", kOn, true, false, false},
    {"OnCtsWithoutDsr", kOn, false, true, true},
    {"OnPeerPresentAndReady", kOn, true, true, true},
    {"CableNothingAttached", kOnCable, false, false, false},
    {"CablePeerPresentNotReady", kOnCable, true, false, false},
    {"CableCtsWithoutDsr", kOnCable, false, true, false},
    {"CablePeerPresentAndReady", kOnCable, true, true, true},
};

class DebugPortFlowControlTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(DebugPortFlowControlTest, WritableFollowsModemStatus) {
  const FlowCase& c = GetParam();
  DebugPortBench bench(ReachableComAMachine());
  bench.hardware.ComA().SetModemLines(c.cts, c.dsr);

  EXPECT_EQ(c.writable(kComA), c.expected);

  const bool flow_control = c.writable != kOff && c.writable != kOffCable;
  EXPECT_EQ(PortTrace(bench.hardware.Log()),
            flow_control ? std::vector<std::string>{PortRead(kMsr)} : std::vector<std::string>{})
      << "the modem status is read only with flow control on";
}

INSTANTIATE_TEST_SUITE_P(Settings, DebugPortFlowControlTest, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A peer that is present but not ready holds every byte back until it raises CTS.
TEST(DebugPortFlowControl, WriteWaitsBeforeEachByteUntilThePeerIsReady) {
  DebugPortBench bench(ReachableComAMachine());
  sim::Uart16550& uart = bench.hardware.ComA();
  uart.Poke(2, 0x01);
  uart.SetModemLines(/*cts=*/false, /*dsr=*/true);
  // The peer raises CTS after the third MSR read since the last byte and drops it again once
  // a byte arrives.
  int reads_since_byte = 0;
  int msr_reads = 0;
  uart.hooks.on_read = [&](const sim::RegisterAccess& access) {
    if (access.offset == sim::uart::kModemStatus) {
      ++msr_reads;
      if (++reads_since_byte == 3) {
        uart.SetModemLines(/*cts=*/true, /*dsr=*/true);
      }
    }
  };
  uart.hooks.on_write = [&](const sim::RegisterAccess& access) {
    if (access.offset == sim::uart::kData) {
      EXPECT_EQ(reads_since_byte, 4) << "a byte went out before the peer raised CTS";
      reads_since_byte = 0;
      uart.SetModemLines(/*cts=*/false, /*dsr=*/true);
    }
  };
  const std::string message = "abc";

  EXPECT_EQ((WriteDebugPort<kFlowSettings<true, false>>(
                reinterpret_cast<const UINT8*>(message.data()), message.size())),
            3u);

  EXPECT_EQ(uart.Transmitted(), message);
  EXPECT_EQ(msr_reads, 12) << "three MSR reads held back each byte, the fourth let it go";
}

}  // namespace
}  // namespace zorvane::test
