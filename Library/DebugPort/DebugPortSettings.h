// The debug port's build settings as one constexpr record. The port's logic is written against a
// DebugPortSettings template argument, so tests can run it under other values, while the driver
// binds BuildDebugPortSettings (the profile's Pcd values) and the compiler folds every setting
// away: the image carries no code for the paths its settings rule out.
#pragma once

#include "Library/DebugPort/DebugPortPathEntry.h"
#include "Library/DebugPort/UartRegisters.h"
#include "Platform/BuildSettings.h"

struct DebugPortSettings {
  UINT64 UartBase;         // register base without a PCI path; else the address for a free BAR
  UINT32 BaudRate;         // rate the settings divisor is computed for
  UINT32 ClockHz;          // UART input clock, for the settings divisor
  UINT8 LineControl;       // LCR bits 5:0 are used
  UINT8 FifoControl;       // FCR bits 0 and 5 are used
  UINT32 LargeFifoDepth;   // burst size when bits 0 and 5 of FifoControl are both set
  const UINT8* PciPath;    // DebugPortPathEntry list ending in 0xFF; 0xFF alone = fixed base
  UINTN PciPathSize;       // bytes in PciPath, for the build-time check of the list
  bool UseMmio;            // registers are memory-mapped (and a memory BAR is sought)
  bool HwFlowControl;      // test the modem status before every byte
  bool DetectCable;        // with flow control: require DSR as well as CTS
};

inline constexpr DebugPortSettings BuildDebugPortSettings{
    PcdDebugUartBase,          PcdDebugUartBaudRate,      PcdDebugUartClockHz,
    PcdDebugUartLineControl,   PcdDebugUartFifoControl,   PcdDebugUartLargeFifoDepth,
    PcdDebugUartPciPath,       sizeof(PcdDebugUartPciPath), PcdDebugUartUseMmio,
    PcdDebugUartHwFlowControl, PcdDebugUartDetectCable};

// Bytes sent after one TEMT wait: the transmit FIFO's depth, or 1 without FIFOs.
[[nodiscard]] constexpr UINT32 DebugPortBurstSize(const DebugPortSettings& Settings) {
  const UartFifoControl Fifo{Settings.FifoControl};
  if (!Fifo.FifoEnabled()) {
    return 1;
  }
  return Fifo.LargeFifo() ? Settings.LargeFifoDepth : Uart16550FifoDepth;
}

// Settings that the port's logic can run with; each template entry point checks its argument.
[[nodiscard]] constexpr bool AreUsableDebugPortSettings(const DebugPortSettings& Settings) {
  return Settings.BaudRate != 0 && Settings.BaudRate <= 0xFFFFFFFFu / 16 &&
         DebugPortBurstSize(Settings) != 0 &&
         IsWellFormedDebugPortPath(Settings.PciPath, Settings.PciPathSize);
}

static_assert(AreUsableDebugPortSettings(BuildDebugPortSettings),
              "the profile's PcdDebugUart* settings cannot drive a debug port");
