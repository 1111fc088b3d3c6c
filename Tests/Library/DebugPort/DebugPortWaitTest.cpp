// The debug port's bounded waits: a UART that never drains, or a peer that never lets the bytes
// go, ends the write after one bound with the bytes already sent, and stalls the port for the
// rest of the boot; a port that is slow but working within the bound loses nothing.
#include "Library/DebugPort/DebugPortWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "Library/DebugPort/DebugPort.h"
#include "Library/DebugPort/DebugPortInitialize.h"
#include "Library/DebugPort/DebugPortWrite.h"
#include "Tests/Library/DebugPort/DebugPortBench.h"

namespace zorvane::test {
namespace {

template <bool DetectCable>
constexpr DebugPortSettings kFlowSettings = [] {
  DebugPortSettings settings = BuildDebugPortSettings;
  settings.HwFlowControl = true;
  settings.DetectCable = DetectCable;
  return settings;
}();

constexpr UINT32 kBound = DebugPortPollLimit(BuildDebugPortSettings);
static_assert(DebugPortPollLimit(kFlowSettings<true>) == kBound);

const std::string kMessage = "ASSERT ProcessorRecord.cpp(12): Index<N\n";  // 40 bytes

const UINT8* Bytes(const std::string& text) { return reinterpret_cast<const UINT8*>(text.data()); }

// COM A reachable with its FIFOs on, as initialisation leaves it; the reads of each UART
// register counted. The access log is off while a wait runs out: it would hold millions of
// reads.
class DebugPortWaitTest : public ::testing::Test {
 protected:
  DebugPortWaitTest() : bench_(ReachableComAMachine()) {
    Uart().Poke(sim::uart::kFifoControl, sim::uart::kFcrEnable);
    Uart().hooks.on_read = [this](const sim::RegisterAccess& access) { ++reads_[access.offset]; };
    Uart().hooks.on_write = [this](const sim::RegisterAccess& access) {
      if (access.offset == sim::uart::kData && on_byte_) {
        on_byte_(Uart().Transmitted().size());
      }
    };
  }
  sim::Uart16550& Uart() { return bench_.hardware.ComA(); }
  sim::AccessLog& Log() { return bench_.hardware.Log(); }

  // A stalled port takes nothing more: neither a write nor a drain touches a register.
  void ExpectStalledPortTakesNothing() {
    EXPECT_TRUE(mDebugPortStalled);
    const std::string before = Uart().Transmitted();
    Log().Clear();
    Log().SetEnabled(true);
    EXPECT_EQ(WriteDebugPort(Bytes(kMessage), kMessage.size()), 0u);
    EXPECT_EQ(WriteDebugPort(Bytes(kMessage), 0), 0u);
    EXPECT_TRUE(Log().Records().empty()) << "a stalled port was waited for again";
    EXPECT_EQ(Uart().Transmitted(), before);
  }

  DebugPortBench bench_;
  uint64_t reads_[sim::uart::kRegisterCount] = {};
  std::function<void(size_t)> on_byte_;  // after each byte, with the count sent so far
};

struct StallCase {
  const char* name;
  UINTN (*write)(const UINT8*, UINTN);
  // Makes the port stop: given the fixture's UART, before the write starts.
  void (*arrange)(sim::Uart16550&, std::function<void(size_t)>&);
  UINTN sent;             // what the write returns: the bytes that went out
  uint32_t polled;        // the register the wait ran out on
  uint64_t polls_before;  // that register's reads before the last wait began
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

const StallCase kStallCases[] = {
    {"TransmitterNeverEmpties", &WriteDebugPort,
     [](sim::Uart16550& uart, std::function<void(size_t)>&) {
       uart.HoldTransmitterBusy(sim::Uart16550::kHoldForever, sim::uart::kLsrTemt);
     },
     0, sim::uart::kLineStatus, 0},
    {"TransmitterStopsDrainingAfterTheFirstBurst", &WriteDebugPort,
     [](sim::Uart16550& uart, std::function<void(size_t)>& on_byte) {
       on_byte = [&uart](size_t sent) {
         if (sent == 16) {
           uart.HoldTransmitterBusy(sim::Uart16550::kHoldForever, sim::uart::kLsrTemt);
         }
       };
     },
     16, sim::uart::kLineStatus, 1},
    {"PeerPresentNeverRaisesCts", &WriteDebugPort<kFlowSettings<false>>,
     [](sim::Uart16550& uart, std::function<void(size_t)>&) {
       uart.SetModemLines(/*cts=*/false, /*dsr=*/true);
     },
     0, sim::uart::kModemStatus, 0},
    {"CableUnpluggedAfterFiveBytes", &WriteDebugPort<kFlowSettings<true>>,
     [](sim::Uart16550& uart, std::function<void(size_t)>& on_byte) {
       on_byte = [&uart](size_t sent) {
         if (sent == 5) {
           uart.SetModemLines(/*cts=*/false, /*dsr=*/false);
         }
       };
     },
     5, sim::uart::kModemStatus, 5},
};

class DebugPortStallTest : public DebugPortWaitTest,
                           public ::testing::WithParamInterface<StallCase> {};

TEST_P(DebugPortStallTest, WriteEndsAfterOneBoundWithTheBytesSentAndThePortStaysStalled) {
  const StallCase& c = GetParam();
  c.arrange(Uart(), on_byte_);
  Log().SetEnabled(false);

  EXPECT_EQ(c.write(Bytes(kMessage), kMessage.size()), c.sent);

  EXPECT_EQ(Uart().Transmitted(), kMessage.substr(0, c.sent));
  EXPECT_EQ(reads_[c.polled], c.polls_before + kBound) << "the wait polled other than its bound";
  ExpectStalledPortTakesNothing();
}

INSTANTIATE_TEST_SUITE_P(Ports, DebugPortStallTest, ::testing::ValuesIn(kStallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The slowest port the bound allows: before every burst TEMT shows only on the bound's last
// poll. Every byte goes out and the port does not stall.
TEST_F(DebugPortWaitTest, APortThatDrainsOnTheBoundsLastPollLosesNothing) {
  Log().SetEnabled(false);
  Uart().HoldTransmitterBusy(kBound - 1, sim::uart::kLsrTemt);
  on_byte_ = [this](size_t sent) {
    if (sent % 16 == 0) {
      Uart().HoldTransmitterBusy(kBound - 1, sim::uart::kLsrTemt);
    }
  };

  EXPECT_EQ(WriteDebugPort(Bytes(kMessage), kMessage.size()), kMessage.size());

  EXPECT_EQ(Uart().Transmitted(), kMessage);
  EXPECT_EQ(reads_[sim::uart::kLineStatus], 3ull * kBound);
  EXPECT_FALSE(mDebugPortStalled);
}

// A drain request on a transmitter that never drains returns after one bound.
TEST_F(DebugPortWaitTest, DrainOfATransmitterThatNeverDrainsEndsAfterOneBound) {
  Log().SetEnabled(false);
  Uart().HoldTransmitterBusy(sim::Uart16550::kHoldForever, sim::uart::kLsrThre);

  EXPECT_EQ(WriteDebugPort(Bytes(kMessage), 0), 0u);

  EXPECT_EQ(reads_[sim::uart::kLineStatus], kBound);
  ExpectStalledPortTakesNothing();
}

// Initialisation waits for the transmitter before it reprograms the port: a transmitter that
// never drains is programmed all the same after one bound, initialisation succeeds, and the
// port takes no bytes for the rest of the boot.
TEST(DebugPortWait, InitializationOfAPortThatNeverDrainsSucceedsAndProgramsIt) {
  DebugPortBench bench(ReachableComAMachine());
  sim::Uart16550& uart = bench.hardware.ComA();
  bench.hardware.Log().SetEnabled(false);
  uart.HoldTransmitterBusy(sim::Uart16550::kHoldForever);

  EXPECT_EQ(InitializeDebugPort(), EFI_SUCCESS);

  EXPECT_EQ(uart.Divisor(), 1);
  EXPECT_EQ(uart.LineControl(), 0x03);
  EXPECT_TRUE(uart.FifosEnabled());
  EXPECT_TRUE(mDebugPortStalled);
  bench.hardware.Log().SetEnabled(true);
  EXPECT_EQ(WriteDebugPort(Bytes(kMessage), kMessage.size()), 0u);
  EXPECT_TRUE(bench.hardware.Log().Records().empty());
}

}  // namespace
}  // namespace zorvane::test
