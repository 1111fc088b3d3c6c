// Sending bytes through the debug port in bursts sized to its transmit FIFO: one TEMT wait per
// burst rather than one per byte.
#pragma once

#include "Library/DebugPort/DebugPortBase.h"
#include "Library/DebugPort/DebugPortFlowControl.h"

template <const DebugPortSettings& Settings>
UINTN WriteDebugPort(const UINT8* Buffer, UINTN NumberOfBytes) {
  static_assert(AreUsableDebugPortSettings(Settings));
  // A port that stalled earlier in the boot takes nothing, and costs no wait.
  if (Buffer == nullptr || mDebugPortStalled) {
    return 0;
  }
  UINTN Base = FindDebugPortBase<Settings>();
  if (Base == 0) {
    return 0;
  }

  if (NumberOfBytes == 0) {
    // A drain request: let everything already queued go out.
    if (WaitForTransmitterIdle<Settings>(Base)) {
      (void)WaitForDebugPortWritable<Settings>(Base);
    }
    return 0;
  }

  constexpr UINTN BurstSize = DebugPortBurstSize(Settings);
  const UINT8* Next = Buffer;
  UINTN Remaining = NumberOfBytes;
  while (Remaining != 0) {
    // The base is looked up again before every burst; if it has gone, the write ends as it does
    // when the FIFOs are reported off: with result 0, the bytes already sent staying sent.
    Base = FindDebugPortBase<Settings>();
    if (Base == 0) {
      return 0;
    }
    if (!UartInterruptId{ReadUartRegister<Settings>(Base, UartRegister::IIR)}.FifosEnabled()) {
      return 0;
    }
    // A wait that runs out ends the write with the count of the bytes that went out.
    if (!WaitForTransmitterEmpty<Settings>(Base)) {
      return NumberOfBytes - Remaining;
    }
    for (UINTN Sent = 0; Sent < BurstSize && Remaining != 0; ++Sent, --Remaining) {
      if (!WaitForDebugPortWritable<Settings>(Base)) {
        return NumberOfBytes - Remaining;
      }
      WriteUartRegister<Settings>(Base, UartRegister::THR, *Next++);
    }
  }
  return NumberOfBytes;
}
