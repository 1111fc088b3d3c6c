// Access to one UART register at base + offset: an 8-bit memory-mapped access when the settings
// say the registers are memory-mapped, an 8-bit port access otherwise.
#pragma once

#include "Library/DebugPort/DebugPortSettings.h"
#include "Platform/Mmio.h"
#include "Platform/PortIo.h"

template <const DebugPortSettings& Settings>
UINT8 ReadUartRegister(UINTN Base, UartRegister Offset) {
  const UINTN Address = Base + static_cast<UINTN>(Offset);
  if constexpr (Settings.UseMmio) {
    return MemoryRead8(Address);
  } else {
    return PortRead8(Address);
  }
}

template <const DebugPortSettings& Settings>
UINT8 WriteUartRegister(UINTN Base, UartRegister Offset, UINT8 Value) {
  const UINTN Address = Base + static_cast<UINTN>(Offset);
  if constexpr (Settings.UseMmio) {
    return MemoryWrite8(Address, Value);
  } else {
    return PortWrite8(Address, Value);
  }
}
