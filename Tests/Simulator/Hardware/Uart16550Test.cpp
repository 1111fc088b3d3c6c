// The 16550 register model the debug port relies on: divisor latch, FIFO state in IIR, the
// transmitter status the driver waits on, modem status, and what goes out on the line.
#include "Simulator/Hardware/Uart16550.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zorvane::sim {
namespace {

using namespace uart;

// Fixes the state a fresh port starts from: transmitter empty, CTS and DSR asserted, divisor 0.
// Several tests below rely on it without setting it up.
TEST(Uart16550Test, PowerOnState) {
  Uart16550 port;
  EXPECT_EQ(port.ReadRegister(kInterruptId), kIirNoInterrupt) << "FIFOs off, nothing pending";
  EXPECT_EQ(port.ReadRegister(kLineControl), 0);
  EXPECT_EQ(port.ReadRegister(kLineStatus), kLsrThre | kLsrTemt);
  EXPECT_EQ(port.ReadRegister(kModemStatus), kMsrCts | kMsrDsr);
  EXPECT_EQ(port.Divisor(), 0);
}

TEST(Uart16550Test, DlabSelectsTheDivisorLatch) {
  Uart16550 port;
  // IER shares its offset with the high divisor byte. It gets a value different from the later
  // 0x01, so a divisor write that leaked into it would be noticed.
  port.WriteRegister(kInterruptEnable, 0x05);
  port.WriteRegister(kLineControl, kLcrDlab);
  port.WriteRegister(kInterruptEnable, 0x01);  // DLM
  port.WriteRegister(kData, 0x80);             // DLL
  EXPECT_EQ(port.ReadRegister(kData), 0x80);
  EXPECT_EQ(port.ReadRegister(kInterruptEnable), 0x01);
  // Writing 0x03 clears DLAB, bit 7, and gives the two shared offsets back to IER and the data
  // register.
  port.WriteRegister(kLineControl, 0x03);

  // The high byte 0x01 and the low byte 0x80 combine to 0x0180, whichever half is written first.
  EXPECT_EQ(port.Divisor(), 0x0180);
  EXPECT_EQ(port.ReadRegister(kInterruptEnable), 0x05) << "IER is back once DLAB is clear";
  EXPECT_TRUE(port.Transmitted().empty()) << "divisor writes are not data";
  port.WriteRegister(kData, 'Z');
  EXPECT_EQ(port.Transmitted(), "Z");
  EXPECT_EQ(port.Divisor(), 0x0180);
}

// The FCR values are written in order to one port, so a row can show that the last write decides.
struct FifoCase {
  const char* name;
  std::vector<uint8_t> fcr_writes;
  uint8_t iir_fifo_bits;
};

class Uart16550FifoTest : public ::testing::TestWithParam<FifoCase> {};
void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }

TEST_P(Uart16550FifoTest, IirShowsWhetherFifosAreEnabled) {
  Uart16550 port;
  for (uint8_t value : GetParam().fcr_writes) {
    port.WriteRegister(kFifoControl, value);
  }
  // FCR is write-only and shares its offset with IIR, so software learns the FIFO state from the
  // top two bits of IIR. The mask drops the interrupt bits.
  EXPECT_EQ(port.ReadRegister(kInterruptId) & 0xC0, GetParam().iir_fifo_bits);
}

// Bit 0 of FCR alone enables the FIFOs: 0x07 is that bit plus the two reset bits, while 0x06 has
// just the resets and leaves them off.
INSTANTIATE_TEST_SUITE_P(
    FcrWrites, Uart16550FifoTest,
    ::testing::Values(FifoCase{"PowerOn", {}, 0x00}, FifoCase{"Enabled", {0x01}, 0xC0},
                      FifoCase{"EnabledWithResets", {0x07}, 0xC0},
                      FifoCase{"ZeroThenEnable", {0x00, 0x01}, 0xC0},
                      FifoCase{"EnableThenOff", {0x01, 0x00}, 0x00},
                      FifoCase{"ResetBitsAlone", {0x06}, 0x00}),
    [](const auto& info) { return info.param.name; });

TEST(Uart16550Test, HeldTransmitterShowsBusyForTheGivenReads) {
  Uart16550 port;
  // The hold is counted in reads of the line status register, not in time. A driver that polls
  // therefore gets through after exactly that many busy answers.
  port.HoldTransmitterBusy(3);
  for (int read = 0; read < 3; ++read) {
    // 0x60 covers THRE and TEMT, both of which a hold clears by default.
    EXPECT_EQ(port.ReadRegister(kLineStatus) & 0x60, 0) << "read " << read;
  }
  EXPECT_EQ(port.Peek(kLineStatus) & 0x60, 0x60) << "Peek does not consume a held read";
  EXPECT_EQ(port.ReadRegister(kLineStatus) & 0x60, 0x60);
}

TEST(Uart16550Test, HoldCanClearOnlyTemt) {
  Uart16550 port;
  // The second argument names the bits to clear. Here the holding register reads empty while the
  // transmitter is still shifting, the case that a driver waiting on THRE alone would miss.
  port.HoldTransmitterBusy(1, kLsrTemt);
  EXPECT_EQ(port.ReadRegister(kLineStatus) & 0x60, kLsrThre);
  EXPECT_EQ(port.ReadRegister(kLineStatus) & 0x60, kLsrThre | kLsrTemt);
}

// A byte written too early is counted but still transmitted, so the text stays complete and the
// missing wait shows up in the counter. The two status reads use up the hold of 2, so the second
// byte is not counted.
TEST(Uart16550Test, WritesDuringAHoldAreCounted) {
  Uart16550 port;
  port.HoldTransmitterBusy(2);
  port.WriteRegister(kData, 'a');  // did not wait
  (void)port.ReadRegister(kLineStatus);
  (void)port.ReadRegister(kLineStatus);
  port.WriteRegister(kData, 'b');  // waited
  EXPECT_EQ(port.BytesWrittenWhileBusy(), 1u);
  EXPECT_EQ(port.Transmitted(), "ab");
}

TEST(Uart16550Test, ModemLinesAndTheirDeltas) {
  Uart16550 port;
  // Both lines are high at power-on, so CTS alone changes here and the delta bit for DSR must stay
  // clear.
  port.SetModemLines(/*cts=*/false, /*dsr=*/true);
  EXPECT_EQ(port.ReadRegister(kModemStatus), kMsrDsr | 0x01) << "CTS dropped: DCTS";
  EXPECT_EQ(port.ReadRegister(kModemStatus), kMsrDsr) << "reading MSR clears the deltas";
  port.SetModemLines(true, true);
  // The mask leaves out the delta bits, because CTS rising again sets its delta once more.
  EXPECT_EQ(port.ReadRegister(kModemStatus) & 0x30, kMsrCts | kMsrDsr);
}

// In loopback a byte goes to the receiver and not out on the line. The modem status follows the
// port's own outputs: DTR is not set, so DSR reads low although the outside line is high.
TEST(Uart16550Test, LoopbackReturnsBytesAndModemControl) {
  Uart16550 port;
  port.WriteRegister(kModemControl, kMcrLoopback | kMcrRts);
  port.WriteRegister(kData, 'x');
  EXPECT_TRUE(port.Transmitted().empty());
  EXPECT_EQ(port.ReadRegister(kLineStatus) & kLsrDataReady, kLsrDataReady);
  EXPECT_EQ(port.ReadRegister(kData), 'x');
  EXPECT_EQ(port.ReadRegister(kModemStatus) & 0xF0, kMsrCts) << "RTS loops back to CTS";
}

// Reading IIR both reports the transmit-empty interrupt and clears it, so the second read finds
// nothing pending. Writing a byte raises it again, with no wait, because no hold is set.
TEST(Uart16550Test, TransmitEmptyInterruptIsClearedByReadingIir) {
  Uart16550 port;
  port.WriteRegister(kInterruptEnable, kIerTransmitEmpty);
  EXPECT_EQ(port.ReadRegister(kInterruptId) & 0x0F, kIirTransmitEmpty);
  EXPECT_EQ(port.ReadRegister(kInterruptId) & 0x0F, kIirNoInterrupt);
  port.WriteRegister(kData, '.');
  EXPECT_EQ(port.ReadRegister(kInterruptId) & 0x0F, kIirTransmitEmpty);
}

TEST(Uart16550Test, PeekAndPokeHaveNoSideEffects) {
  Uart16550 port;
  port.Receive("hi");
  EXPECT_EQ(port.Peek(kData), 'h');
  EXPECT_EQ(port.Peek(kData), 'h');
  port.Poke(kLineStatus, 0x00);
  // Zero was poked, yet data-ready still reads as set: that bit follows the waiting receive bytes,
  // while THRE and TEMT keep the poked zero.
  EXPECT_EQ(port.Peek(kLineStatus), kLsrDataReady);
  port.Poke(kFifoControl, kFcrEnable);
  EXPECT_TRUE(port.FifosEnabled());
  EXPECT_TRUE(port.Transmitted().empty());
}

// The hooks get the offset and the value of each access; for a read that is the value returned to
// the caller.
TEST(Uart16550Test, HooksSeeEveryAccess) {
  Uart16550 port;
  std::vector<RegisterAccess> reads, writes;
  port.hooks.on_read = [&](const RegisterAccess& access) { reads.push_back(access); };
  port.hooks.on_write = [&](const RegisterAccess& access) { writes.push_back(access); };
  port.WriteRegister(kLineControl, 0x03);
  (void)port.ReadRegister(kLineStatus);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].offset, kLineControl);
  EXPECT_EQ(writes[0].value, 0x03u);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].offset, kLineStatus);
  EXPECT_EQ(reads[0].value, uint32_t{kLsrThre | kLsrTemt});
}

// Reset clears the registers, but the transmitted text is a record of what already left the port,
// so it must survive for tests that look at output across a reset.
TEST(Uart16550Test, ResetKeepsWhatWasSent) {
  Uart16550 port;
  port.WriteRegister(kFifoControl, kFcrEnable);
  port.WriteRegister(kLineControl, 0x03);
  port.WriteRegister(kData, 'k');
  port.Reset();
  EXPECT_FALSE(port.FifosEnabled());
  EXPECT_EQ(port.LineControl(), 0);
  EXPECT_EQ(port.Transmitted(), "k");
}

}  // namespace
}  // namespace zorvane::sim
