// Whether the next byte may go out, by the modem status lines when hardware flow control is on.
#pragma once

#include "Library/DebugPort/DebugPortWait.h"

// Whether a modem status value lets a byte go out under the settings' flow control.
template <const DebugPortSettings& Settings>
[[nodiscard]] constexpr bool ModemStatusAllowsSending(UartModemStatus Status) {
  if constexpr (Settings.DetectCable) {
    // A cable must be present (DSR) and the far side ready (CTS).
    return Status.DataSetReady() && Status.ClearToSend();
  } else {
    // Only a device that is present (DSR) and not ready (CTS clear) holds the output back;
    // with nothing attached the bytes go out.
    return !(Status.DataSetReady() && !Status.ClearToSend());
  }
}

template <const DebugPortSettings& Settings>
bool IsDebugPortWritable(UINTN Base) {
  if constexpr (!Settings.HwFlowControl) {
    return true;
  } else {
    return ModemStatusAllowsSending<Settings>(
        UartModemStatus{ReadUartRegister<Settings>(Base, UartRegister::MSR)});
  }
}

// Until IsDebugPortWritable holds, within the debug port's bound (DebugPortWait.h). A peer
// that holds CTS back for longer than a burst's drain at the slowest rate counts as gone.
template <const DebugPortSettings& Settings>
[[nodiscard]] bool WaitForDebugPortWritable(UINTN Base) {
  if constexpr (!Settings.HwFlowControl) {
    return true;
  } else {
    return WaitForUart<Settings>(Base, UartRegister::MSR, [](UINT8 Value) {
      return ModemStatusAllowsSending<Settings>(UartModemStatus{Value});
    });
  }
}
