// The configuration-space steps of debug-port discovery on a PCI path, one bridge or the UART at
// a time. They do not depend on the build settings beyond the memory-or-I/O choice passed in.
#pragma once

#include "Library/DebugPort/DebugPortPathEntry.h"
#include "Library/DebugPort/PciBridgeRegisters.h"
#include "Platform/PciExpress.h"

// An address window of a bridge, in the units of its registers (memory: address bits 31:20 in
// bits 15:4; I/O: 4 KB units).
struct DebugPortWindow {
  UINT32 Base;
  UINT32 Limit;

  // A bridge window is usable when it is not inverted and lies inside its parent's.
  [[nodiscard]] constexpr bool Admits(const DebugPortWindow& Child) const {
    return Child.Limit >= Child.Base && Child.Base >= Base && Child.Base <= Limit &&
           Child.Limit <= Limit;
  }
  [[nodiscard]] constexpr bool Contains(UINT32 Value) const {
    return Value >= Base && Value <= Limit;
  }
};

[[nodiscard]] constexpr DebugPortWindow HostDebugPortWindow(bool Memory) {
  return {0, Memory ? PciHostMemoryWindowLimit : PciHostIoWindowLimit};
}

// Where a register base falls in the window units above.
[[nodiscard]] constexpr UINT32 DebugPortWindowUnits(UINT32 Base, bool Memory) {
  return Memory ? ((Base >> PciMemoryWindowAddressShift) & PciBridgeMemoryWindowMask)
                : (Base >> PciIoWindowAddressShift);
}

[[nodiscard]] constexpr UINT16 DebugPortDecodeEnable(bool Memory) {
  return Memory ? PciCommandMemorySpace : PciCommandIoSpace;
}

[[nodiscard]] constexpr UINTN DebugPortPathConfigAddress(UINTN Bus, const DebugPortPathEntry& Entry,
                                                         UINTN Register) {
  return PciExpressAddress(Bus, Entry.DeviceNumber & PciDeviceNumberMask,
                           Entry.FunctionNumber & PciFunctionNumberMask, Register);
}

// The bridge's memory window (limit read first, then base) or its I/O window (limit, then base,
// each with its upper half when the bridge decodes 32-bit I/O).
[[nodiscard]] DebugPortWindow ReadBridgeWindow(UINTN Bus, const DebugPortPathEntry& Bridge,
                                               bool Memory);

// The configuration address of the function's first BAR of the wanted kind (bit 0 clear for
// memory, set for I/O), scanning BAR 0 to BAR 5; false when there is none.
[[nodiscard]] bool FindDebugPortBar(UINTN Bus, const DebugPortPathEntry& Uart, bool Memory,
                                    UINTN* BarAddress);

// The BAR's address when one is already assigned (non-zero under Mask); otherwise
// Value AND Mask, written into the BAR.
UINT32 ClaimBar32(UINTN Address, UINT32 Value, UINT32 Mask);

// Puts the function into D0 when it has a PMCSR and is in another power state; true when it did.
bool BringDebugPortPathEntryToD0(UINTN Bus, const DebugPortPathEntry& Entry);
