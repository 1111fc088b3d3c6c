// Writes through the debug port: bursts sized to the FIFO, each after its own IIR check and TEMT
// wait; the cases that return 0.
#include "Library/DebugPort/DebugPortWrite.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Library/DebugPort/DebugPort.h"
#include "Tests/Library/DebugPort/DebugPortBench.h"

namespace zorvane::test {
namespace {

constexpr uint16_t kComA = 0x3F8;
// Offset 2 is IIR only when read; a write there reaches FCR, so the helpers below look at the
// direction as well as the address. The three addresses come to 0x3F8, 0x3FA and 0x3FD.
constexpr uint16_t kThr = kComA + 0, kIir = kComA + 2, kLsr = kComA + 5;

const std::string kMessage = "ASSERT ProcessorRecord.cpp(12): Index<N\n";  // 40 bytes

// Each pair of values makes its own compile-time constant, because WriteDebugPort takes its
// settings as a template argument. Starting from the build's settings keeps every other field as
// built.
template <UINT8 FifoControl, UINT32 LargeFifoDepth>
constexpr DebugPortSettings kFifoSettings = [] {
  DebugPortSettings settings = BuildDebugPortSettings;
  settings.FifoControl = FifoControl;
  settings.LargeFifoDepth = LargeFifoDepth;
  return settings;
}();

// Splits the port accesses into bursts: the number of THR writes after each IIR read, checking
// that each burst's IIR read is followed by an LSR read before its first byte.
std::vector<size_t> Bursts(const sim::AccessLog& log) {
  std::vector<size_t> bursts;
  bool lsr_read = false;
  for (const sim::AccessRecord& access : log.Of(sim::AccessKind::kPort)) {
    const bool read = access.direction == sim::AccessDirection::kRead;
    if (read && access.address == kIir) {
      bursts.push_back(0);
      // Clearing the flag here means an LSR read made for an earlier burst cannot count for this
      // one. It is not cleared after a byte, so the later bytes of a burst need no LSR read of
      // their own.
      lsr_read = false;
    } else if (read && access.address == kLsr) {
      lsr_read = true;
    } else if (!read && access.address == kThr) {
      EXPECT_FALSE(bursts.empty()) << "a byte before any IIR check";
      EXPECT_TRUE(lsr_read) << "a burst without a TEMT wait";
      // EXPECT_FALSE lets the loop go on after a failure, and back() on an empty vector is
      // undefined.
      if (!bursts.empty()) {
        ++bursts.back();
      }
    }
  }
  return bursts;
}

class DebugPortWriteTest : public ::testing::Test {
 protected:
  DebugPortWriteTest() : bench_(ReachableComAMachine()) {
    // Offset 2 written is FCR, and bit 0 enables the FIFOs. Without it the IIR check fails and
    // each nonempty write returns 0.
    Uart().Poke(2, 0x01);  // FIFOs on, as initialisation leaves them
  }
  sim::Uart16550& Uart() { return bench_.hardware.ComA(); }
  sim::AccessLog& Log() { return bench_.hardware.Log(); }
  const UINT8* Bytes(const std::string& text) {
    return reinterpret_cast<const UINT8*>(text.data());
  }

  DebugPortBench bench_;
};

TEST_F(DebugPortWriteTest, FortyBytesGoOutAsBurstsOfSixteenSixteenEightEachAfterItsOwnTemtWait) {
  ASSERT_EQ(kMessage.size(), 40u);
  // TEMT reads busy three times before every burst; THRE stays set.
  Uart().HoldTransmitterBusy(3, sim::uart::kLsrTemt);
  size_t sent = 0;
  // The busy count is set again after bytes 16 and 32, so each of the three bursts meets a busy
  // transmitter. The offset is tested first, so register writes other than data do not advance the
  // count.
  Uart().hooks.on_write = [&](const sim::RegisterAccess& access) {
    if (access.offset == sim::uart::kData && ++sent % 16 == 0) {
      Uart().HoldTransmitterBusy(3, sim::uart::kLsrTemt);
    }
  };

  EXPECT_EQ(WriteDebugPort(Bytes(kMessage), kMessage.size()), 40u);

  EXPECT_EQ(Uart().Transmitted(), kMessage);
  EXPECT_EQ(Uart().BytesWrittenWhileBusy(), 0u);
  const std::vector<std::string> trace = PortTrace(Log());
  EXPECT_EQ(Bursts(Log()), (std::vector<size_t>{16, 16, 8}));
  // One IIR read, then four LSR reads: three that show the transmitter busy and the one that ends
  // the wait.
  std::vector<std::string> burst_head = {PortRead(kIir), PortRead(kLsr), PortRead(kLsr),
                                         PortRead(kLsr), PortRead(kLsr)};
  ASSERT_GE(trace.size(), burst_head.size());
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 5), burst_head)
      << "the IIR check, then LSR read until TEMT";
}

struct BurstCase {
  const char* name;
  UINTN (*write)(const UINT8*, UINTN);
  size_t length;
  std::vector<size_t> bursts;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

// Bit 0 of FifoControl clear gives bursts of one byte, whatever bit 5 says. Bit 0 alone gives 16,
// and bit 5 with it gives LargeFifoDepth: 0x21 with depth 64 splits 100 bytes into 64 and 36.
const BurstCase kBurstCases[] = {
    {"SixteenByteFifo", &WriteDebugPort<kFifoSettings<0x07, 64>>, 40, {16, 16, 8}},
    {"SixtyFourByteFifo", &WriteDebugPort<kFifoSettings<0x21, 64>>, 100, {64, 36}},
    {"LargeFifoOfOtherDepth", &WriteDebugPort<kFifoSettings<0x27, 32>>, 40, {32, 8}},
    {"LargeFifoBitWithoutEnable", &WriteDebugPort<kFifoSettings<0x20, 64>>, 3, {1, 1, 1}},
    {"FifosOffInSettings", &WriteDebugPort<kFifoSettings<0x00, 64>>, 3, {1, 1, 1}},
    {"ExactlyOneBurst", &WriteDebugPort<kFifoSettings<0x01, 64>>, 16, {16}},
};

class DebugPortBurstTest : public DebugPortWriteTest,
                           public ::testing::WithParamInterface<BurstCase> {};

TEST_P(DebugPortBurstTest, BurstSizeFollowsFifoSettings) {
  const BurstCase& c = GetParam();
  const std::string message(c.length, 'x');

  EXPECT_EQ(c.write(Bytes(message), message.size()), c.length);

  EXPECT_EQ(Uart().Transmitted(), message);
  EXPECT_EQ(Bursts(Log()), c.bursts);
}

INSTANTIATE_TEST_SUITE_P(FifoSettings, DebugPortBurstTest, ::testing::ValuesIn(kBurstCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The null check comes before the count is looked at, so a null buffer with count 0 does not drain
// the transmitter either.
TEST_F(DebugPortWriteTest, NullBufferReturnsZeroBeforeAnyAccess) {
  EXPECT_EQ(WriteDebugPort(nullptr, 40), 0u);
  EXPECT_EQ(WriteDebugPort(nullptr, 0), 0u);
  EXPECT_TRUE(Log().Records().empty());
}

TEST_F(DebugPortWriteTest, CountZeroWaitsForTheTransmitterAndSendsNothing) {
  Uart().HoldTransmitterBusy(4, sim::uart::kLsrThre);

  EXPECT_EQ(WriteDebugPort(Bytes(kMessage), 0), 0u);

  // Four busy reads and the one that ends the wait make five. A drain request makes no IIR check.
  EXPECT_EQ(PortTrace(Log()), std::vector<std::string>(5, PortRead(kLsr)));
  EXPECT_TRUE(Uart().Transmitted().empty());
}

TEST_F(DebugPortWriteTest, FifosReportedOffReturnZeroAndSendNothing) {
  Uart().Poke(2, 0x00);

  EXPECT_EQ(WriteDebugPort(Bytes(kMessage), kMessage.size()), 0u);
  EXPECT_EQ(WriteDebugPort(Bytes(kMessage), 1), 0u);

  EXPECT_TRUE(Uart().Transmitted().empty());
  // One IIR read per call: the write gives up before it waits on LSR.
  EXPECT_EQ(PortTrace(Log()), (std::vector<std::string>{PortRead(kIir), PortRead(kIir)}));
}

TEST_F(DebugPortWriteTest, FifosTurnedOffBetweenBurstsReturnZeroAfterTheFirstBurstWentOut) {
  size_t sent = 0;
  Uart().hooks.on_write = [&](const sim::RegisterAccess& access) {
    if (access.offset == sim::uart::kData && ++sent == 16) {
      Uart().Poke(2, 0x00);
    }
  };

  // The result is 0 although 16 bytes are already out, so a 0 here does not mean that nothing was
  // sent.
  EXPECT_EQ(WriteDebugPort(Bytes(kMessage), kMessage.size()), 0u);

  EXPECT_EQ(Uart().Transmitted(), kMessage.substr(0, 16));
}

// All ones reads as FIFOs on in IIR and as an empty transmitter in LSR, so every check passes at
// once and the four bytes count as written.
TEST(DebugPortWrite, PortThatNothingDecodesNeverBlocksAndReportsTheFullCount) {
  DebugPortBench bench(PowerOnMachine());  // LPC forwards nothing: COM A reads all ones
  const std::string message = "lost";

  EXPECT_EQ(WriteDebugPort(reinterpret_cast<const UINT8*>(message.data()), message.size()), 4u);
  EXPECT_EQ(WriteDebugPort(reinterpret_cast<const UINT8*>(message.data()), 0), 0u);

  EXPECT_TRUE(bench.hardware.ComA().Transmitted().empty());
}

}  // namespace
}  // namespace zorvane::test
