// Register base discovery: the fixed base of the settings, or the BAR of a PCI UART found by
// walking its bridges from bus 0. The result is 0 when no usable base exists. Nothing is cached:
// every caller looks the base up afresh.
#pragma once

#include "Library/DebugPort/DebugPortPciPath.h"
#include "Library/DebugPort/UartRegisterAccess.h"

// The bridges of the path, from bus 0: each must be configured (a secondary bus other than 0,
// inside its subordinate range) and forward a window inside its parent's. On success, *Bus is
// the UART's bus and *Window the window its BAR must fall in.
template <const DebugPortSettings& Settings>
[[nodiscard]] bool WalkDebugPortBridges(UINTN* Bus, DebugPortWindow* Window) {
  constexpr bool Memory = Settings.UseMmio;
  constexpr UINTN BridgeCount = DebugPortPathLength(Settings.PciPath) - 1;
  *Window = HostDebugPortWindow(Memory);
  *Bus = 0;
  for (UINTN Index = 0; Index < BridgeCount; ++Index) {
    const DebugPortPathEntry Bridge = DebugPortPathEntryAt(Settings.PciPath, Index);
    const UINT8 Secondary =
        PciCfgRead8(DebugPortPathConfigAddress(*Bus, Bridge, PciBridgeSecondaryBusOffset));
    const UINT8 Subordinate =
        PciCfgRead8(DebugPortPathConfigAddress(*Bus, Bridge, PciBridgeSubordinateBusOffset));
    // Bus 0 behind a bridge, or a secondary bus outside the bridge's range, is an unconfigured
    // or broken bridge.
    if (Secondary == 0 || Secondary > Subordinate) {
      return false;
    }
    const DebugPortWindow BridgeWindow = ReadBridgeWindow(*Bus, Bridge, Memory);
    if (!Window->Admits(BridgeWindow)) {
      return false;
    }
    *Window = BridgeWindow;
    *Bus = Secondary;
  }
  return true;
}

// The UART's register base: the address its first BAR of the wanted kind already holds, or the
// settings' UartBase written into it. False when it has no such BAR or the base falls outside
// the window of the bridge above.
template <const DebugPortSettings& Settings>
[[nodiscard]] bool ClaimDebugPortBase(UINTN Bus, const DebugPortWindow& Window, UINT32* Base) {
  constexpr bool Memory = Settings.UseMmio;
  constexpr UINTN BridgeCount = DebugPortPathLength(Settings.PciPath) - 1;
  const DebugPortPathEntry Uart = DebugPortPathEntryAt(Settings.PciPath, BridgeCount);
  UINTN BarAddress = 0;
  if (!FindDebugPortBar(Bus, Uart, Memory, &BarAddress)) {
    return false;
  }
  *Base = ClaimBar32(BarAddress, static_cast<UINT32>(Settings.UartBase),
                     Memory ? PciMemoryBarAddressMask : PciIoBarAddressMask);
  return Window.Contains(DebugPortWindowUnits(*Base, Memory));
}

// Turns on the decode of the BAR's kind and brings to D0 the UART on UartBus first, then the
// bridges above it from bus 0 down. True when the UART itself left D3hot, and so was reset.
template <const DebugPortSettings& Settings>
bool EnableDebugPortPath(UINTN UartBus) {
  constexpr UINTN BridgeCount = DebugPortPathLength(Settings.PciPath) - 1;
  constexpr UINT16 DecodeEnable = DebugPortDecodeEnable(Settings.UseMmio);
  const DebugPortPathEntry Uart = DebugPortPathEntryAt(Settings.PciPath, BridgeCount);
  PciCfgOr16(DebugPortPathConfigAddress(UartBus, Uart, PciCommandOffset), DecodeEnable);
  const bool UartWasReset = BringDebugPortPathEntryToD0(UartBus, Uart);
  UINTN Bus = 0;
  for (UINTN Index = 0; Index < BridgeCount; ++Index) {
    const DebugPortPathEntry Bridge = DebugPortPathEntryAt(Settings.PciPath, Index);
    PciCfgOr16(DebugPortPathConfigAddress(Bus, Bridge, PciCommandOffset), DecodeEnable);
    BringDebugPortPathEntryToD0(Bus, Bridge);
    Bus = PciCfgRead8(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeSecondaryBusOffset));
  }
  return UartWasReset;
}

template <const DebugPortSettings& Settings>
UINTN FindDebugPortBase() {
  static_assert(AreUsableDebugPortSettings(Settings));
  if constexpr (DebugPortPathLength(Settings.PciPath) == 0) {
    // No PCI path: the fixed base, without any configuration access.
    return static_cast<UINTN>(Settings.UartBase);
  } else {
    UINTN Bus = 0;
    DebugPortWindow Window{};
    UINT32 Base = 0;
    if (!WalkDebugPortBridges<Settings>(&Bus, &Window) ||
        !ClaimDebugPortBase<Settings>(Bus, Window, &Base)) {
      return 0;
    }
    if (EnableDebugPortPath<Settings>(Bus)) {
      // A function leaving D3hot is reset (PCI PM 1.2, section 5.4): its FIFOs come back off.
      // They are turned on again only now that every bridge above forwards the BAR: written
      // earlier, the FIFO set-up would be lost on the way.
      WriteUartRegister<Settings>(Base, UartRegister::FCR,
                                  UartFifoControl{Settings.FifoControl}.ToWrite());
    }
    return Base;
  }
}
