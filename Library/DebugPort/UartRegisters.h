// 16550 UART registers as the debug port uses them: register offsets under their standard names
// and the fields of each register it reads or writes (PC16550D data sheet, section 8, "Registers").
// Register n lies at base + n; there is no stride.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// Offsets from the register base. Several names share an offset: the register seen depends on
// the direction of the access and, for offsets 0 and 1, on LCR.DLAB.
enum class UartRegister : UINT8 {
  RBR = 0,  // receiver buffer (read, DLAB = 0)
  THR = 0,  // transmitter holding register (write, DLAB = 0)
  DLL = 0,  // divisor latch bits 7:0 (DLAB = 1)
  IER = 1,  // interrupt enable (DLAB = 0)
  DLM = 1,  // divisor latch bits 15:8 (DLAB = 1)
  IIR = 2,  // interrupt identification (read)
  FCR = 2,  // FIFO control (write)
  LCR = 3,  // line control
  MCR = 4,  // modem control
  LSR = 5,  // line status
  MSR = 6,  // modem status
};

// IIR bits 7:6 read 11 when the FIFOs are enabled and 00 when they are not (or absent).
struct UartInterruptId {
  UINT8 Value;
  static constexpr UINT8 FifosEnabledMask = 0xC0;
  [[nodiscard]] constexpr bool FifosEnabled() const { return (Value & FifosEnabledMask) != 0; }
};

// FCR bit 0 enables the FIFOs, bit 5 selects the 64-byte FIFO of 16750-class parts. The reset
// bits 1 and 2 (and the trigger level) are never written by the debug port.
struct UartFifoControl {
  UINT8 Value;
  static constexpr UINT8 FifoEnable = 0x01;
  static constexpr UINT8 Fifo64Byte = 0x20;
  static constexpr UINT8 WrittenBits = FifoEnable | Fifo64Byte;
  static constexpr UINT8 AllOff = 0x00;
  [[nodiscard]] constexpr bool FifoEnabled() const { return (Value & FifoEnable) != 0; }
  [[nodiscard]] constexpr bool LargeFifo() const { return (Value & Fifo64Byte) != 0; }
  [[nodiscard]] constexpr UINT8 ToWrite() const { return Value & WrittenBits; }
};

// Depth of the 16550's transmit FIFO; the 64-byte mode's depth is a setting.
constexpr UINT32 Uart16550FifoDepth = 16;

// LCR bit 7 is DLAB (divisor latch access), bit 6 the break control; bits 5:0 the line format
// (word length, stop bits, parity).
struct UartLineControl {
  UINT8 Value;
  static constexpr UINT8 Dlab = 0x80;
  static constexpr UINT8 FormatMask = 0x3F;
  [[nodiscard]] constexpr UINT8 Format() const { return Value & FormatMask; }
  [[nodiscard]] constexpr UartLineControl WithDlab() const {
    return {static_cast<UINT8>(Value | Dlab)};
  }
  [[nodiscard]] constexpr UartLineControl WithoutDlab() const {
    return {static_cast<UINT8>(Value & ~Dlab)};
  }
};

// MCR: DTR, RTS, OUT1, OUT2 and loopback, all left off by the debug port.
struct UartModemControl {
  static constexpr UINT8 AllOff = 0x00;
};

// LSR bit 5 THRE (transmit holding register empty), bit 6 TEMT (holding and shift registers both
// empty).
struct UartLineStatus {
  UINT8 Value;
  static constexpr UINT8 Thre = 0x20;
  static constexpr UINT8 Temt = 0x40;
  [[nodiscard]] constexpr bool TransmitterEmpty() const { return (Value & Temt) != 0; }
  // Nothing left anywhere in the transmitter: both THRE and TEMT.
  [[nodiscard]] constexpr bool TransmitterIdle() const {
    return (Value & (Thre | Temt)) == (Thre | Temt);
  }
};

// MSR bit 4 CTS (clear to send), bit 5 DSR (data set ready).
struct UartModemStatus {
  UINT8 Value;
  static constexpr UINT8 Cts = 0x10;
  static constexpr UINT8 Dsr = 0x20;
  [[nodiscard]] constexpr bool ClearToSend() const { return (Value & Cts) != 0; }
  [[nodiscard]] constexpr bool DataSetReady() const { return (Value & Dsr) != 0; }
};
