// Whether the next byte may go out, by the modem status lines when hardware flow control is on.
#pragma once

#include "Library/DebugPort/UartRegisterAccess.h"

template <const DebugPortSettings& Settings>
bool IsDebugPortWritable(UINTN Base) {
  if constexpr (!Settings.HwFlowControl) {
    return true;
  } else {
    const UartModemStatus Status{ReadUartRegister<Settings>(Base, UartRegister::MSR)};
    if constexpr (Settings.DetectCable) {
      // A cable must be present (DSR) and the far side ready (CTS).
      return Status.DataSetReady() && Status.ClearToSend();
    } else {
      // Only a device that is present (DSR) and not ready (CTS clear) holds the output back;
      // with nothing attached the bytes go out.
      return !(Status.DataSetReady() && !Status.ClearToSend());
    }
  }
}

// Waits, with no time limit, until IsDebugPortWritable holds.
template <const DebugPortSettings& Settings>
void WaitForDebugPortWritable(UINTN Base) {
  while (!IsDebugPortWritable<Settings>(Base)) {
  }
}
