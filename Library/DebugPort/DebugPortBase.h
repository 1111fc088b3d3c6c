// Register base discovery: the fixed base of the settings, or the BAR of a PCI UART found by
// walking its bridges from bus 0. The result is 0 when no usable base exists. Nothing is cached:
// every caller looks the base up afresh.
#pragma once

#include "Library/DebugPort/DebugPortPciPath.h"
#include "Library/DebugPort/UartRegisterAccess.h"

template <const DebugPortSettings& Settings>
UINTN FindDebugPortBase() {
  static_assert(AreUsableDebugPortSettings(Settings));
  constexpr UINTN EntryCount = DebugPortPathLength(Settings.PciPath);
  if constexpr (EntryCount == 0) {
    // No PCI path: the fixed base, without any configuration access.
    return static_cast<UINTN>(Settings.UartBase);
  } else {
    constexpr bool Memory = Settings.UseMmio;
    constexpr UINTN BridgeCount = EntryCount - 1;

    DebugPortWindow Window = HostDebugPortWindow(Memory);
    UINTN Bus = 0;
    for (UINTN Index = 0; Index < BridgeCount; ++Index) {
      const DebugPortPathEntry Bridge = DebugPortPathEntryAt(Settings.PciPath, Index);
      const UINT8 Secondary =
          PciCfgRead8(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeSecondaryBusOffset));
      const UINT8 Subordinate =
          PciCfgRead8(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeSubordinateBusOffset));
      // Bus 0 behind a bridge, or a secondary bus outside the bridge's range, is an unconfigured
      // or broken bridge.
      if (Secondary == 0 || Secondary > Subordinate) {
        return 0;
      }
      const DebugPortWindow BridgeWindow = ReadBridgeWindow(Bus, Bridge, Memory);
      if (!Window.Admits(BridgeWindow)) {
        return 0;
      }
      Window = BridgeWindow;
      Bus = Secondary;
    }

    const DebugPortPathEntry Uart = DebugPortPathEntryAt(Settings.PciPath, BridgeCount);
    UINTN BarAddress = 0;
    if (!FindDebugPortBar(Bus, Uart, Memory, &BarAddress)) {
      return 0;
    }
    const UINT32 Base = ClaimBar32(BarAddress, static_cast<UINT32>(Settings.UartBase),
                                   Memory ? PciMemoryBarAddressMask : PciIoBarAddressMask);
    if (!Window.Contains(DebugPortWindowUnits(Base, Memory))) {
      return 0;
    }

    // The UART's own decode and power state first, then those of the bridges above it.
    constexpr UINT16 DecodeEnable = DebugPortDecodeEnable(Memory);
    PciCfgOr16(DebugPortPathConfigAddress(Bus, Uart, PciCommandOffset), DecodeEnable);
    const bool UartWasReset = BringDebugPortPathEntryToD0(Bus, Uart);
    Bus = 0;
    for (UINTN Index = 0; Index < BridgeCount; ++Index) {
      const DebugPortPathEntry Bridge = DebugPortPathEntryAt(Settings.PciPath, Index);
      PciCfgOr16(DebugPortPathConfigAddress(Bus, Bridge, PciCommandOffset), DecodeEnable);
      BringDebugPortPathEntryToD0(Bus, Bridge);
      Bus = PciCfgRead8(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeSecondaryBusOffset));
    }
    if (UartWasReset) {
      // A function leaving D3hot is reset (PCI PM 1.2, section 5.4): its FIFOs come back off.
      // They are turned on again only now that every bridge above forwards the BAR: written
      // earlier, the FIFO set-up would be lost on the way.
      WriteUartRegister<Settings>(Base, UartRegister::FCR,
                                  UartFifoControl{Settings.FifoControl}.ToWrite());
    }
    return Base;
  }
}
