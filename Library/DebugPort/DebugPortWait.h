// The debug port's waits for the UART: each polls one register a bounded number of times, so a
// UART that never reports its transmitter empty, or flow control on with nothing driving CTS,
// cannot hold the boot. The first wait that runs out marks the port as stalled; every later
// wait of the boot gives up at once, so a dead port costs one bound per boot.
#pragma once

#include "Library/DebugPort/DebugPortBaudRate.h"
#include "Library/DebugPort/UartRegisterAccess.h"

// Set when a wait of the debug port ran out; the port then takes no more bytes this boot.
extern bool mDebugPortStalled;

// The longest a working port makes a wait last is the drain of one full burst at the slowest
// rate the CMOS selection offers (DebugPortRateTable: 9600 baud), with the longest character
// the line control can ask for: a start bit, 8 data bits, parity and 2 stop bits, 12 bit times
// (PC16550D data sheet, section 8.3, LCR). At 9600 baud a bit lasts 104,167 ns, so a 16-byte
// burst takes 20 ms and a 64-byte one 80 ms. A UART register read is an uncached port or
// memory-mapped access, far slower than 10 ns on any platform (an LPC I/O read takes about
// 1 us), so a wait that polls for (burst x 12 bit times) / 10 ns never runs out on a working
// port: 125,000 polls per byte of the burst. A dead LPC port then stalls the boot once, for
// about 2 s with the 16-byte FIFO.
constexpr UINT32 DebugPortSlowestRate = 9600;
constexpr UINT32 UartLongestCharacterBits = 12;
constexpr UINT32 FastestUartPollNs = 10;
constexpr UINT64 NanosecondsPerSecond = 1000000000;
constexpr UINT32 DebugPortPollsPerByte = static_cast<UINT32>(
    UartLongestCharacterBits * NanosecondsPerSecond / DebugPortSlowestRate / FastestUartPollNs);
static_assert(DebugPortPollsPerByte == 125000);
static_assert(DebugPortSlowestRate == DebugPortRateTable[3] &&
              DebugPortRateTable[3] < DebugPortRateTable[2] &&
              DebugPortRateTable[2] < DebugPortRateTable[1] &&
              DebugPortRateTable[1] < DebugPortRateTable[0]);

[[nodiscard]] constexpr UINT32 DebugPortPollLimit(const DebugPortSettings& Settings) {
  return DebugPortBurstSize(Settings) * DebugPortPollsPerByte;
}

// True once Ready holds for a read of Register; false when the bound runs out, and the port is
// stalled from then on. The callers test mDebugPortStalled before they start waiting.
template <const DebugPortSettings& Settings, typename Condition>
[[nodiscard]] bool WaitForUart(UINTN Base, UartRegister Register, Condition Ready) {
  for (UINT32 Polls = DebugPortPollLimit(Settings); Polls != 0; --Polls) {
    if (Ready(ReadUartRegister<Settings>(Base, Register))) {
      return true;
    }
  }
  mDebugPortStalled = true;
  return false;
}

// Until nothing is left in the transmitter (LSR THRE and TEMT set).
template <const DebugPortSettings& Settings>
[[nodiscard]] bool WaitForTransmitterIdle(UINTN Base) {
  return WaitForUart<Settings>(Base, UartRegister::LSR,
                               [](UINT8 Value) { return UartLineStatus{Value}.TransmitterIdle(); });
}

// Until the transmitter's shift register is empty (LSR TEMT set).
template <const DebugPortSettings& Settings>
[[nodiscard]] bool WaitForTransmitterEmpty(UINTN Base) {
  return WaitForUart<Settings>(Base, UartRegister::LSR,
                               [](UINT8 Value) { return UartLineStatus{Value}.TransmitterEmpty(); });
}
