/*
 * Does the configuration-space work of finding and waking a UART behind PCI bridges. The base
 * search reads each bridge's window on the way down, finds a BAR of the wanted kind on the UART,
 * claims an address in it, and then brings the UART and its bridges to D0. No state is kept here
 * between calls; it all lives in the registers.
 */
#include "Library/DebugPort/DebugPortPciPath.h"

DebugPortWindow ReadBridgeWindow(UINTN Bus, const DebugPortPathEntry& Bridge, bool Memory) {
  if (Memory) {
    const UINT16 Limit =
        PciCfgRead16(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeMemoryLimitOffset));
    const UINT16 Base =
        PciCfgRead16(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeMemoryBaseOffset));
    return {static_cast<UINT32>(Base & PciBridgeMemoryWindowMask),
            static_cast<UINT32>(Limit & PciBridgeMemoryWindowMask)};
  }
  const PciBridgeIoWindowRegister Limit{
      PciCfgRead8(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeIoLimitOffset))};
  // The upper half counts only when the low register reports 32-bit decoding; otherwise it is
  // taken as 0.
  const UINT16 LimitUpper =
      Limit.Is32Bit()
          ? PciCfgRead16(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeIoLimitUpperOffset))
          : 0;
  const PciBridgeIoWindowRegister Base{
      PciCfgRead8(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeIoBaseOffset))};
  const UINT16 BaseUpper =
      Base.Is32Bit()
          ? PciCfgRead16(DebugPortPathConfigAddress(Bus, Bridge, PciBridgeIoBaseUpperOffset))
          : 0;
  return {Base.Bound(BaseUpper), Limit.Bound(LimitUpper)};
}

bool FindDebugPortBar(UINTN Bus, const DebugPortPathEntry& Uart, bool Memory, UINTN* BarAddress) {
  for (UINTN Index = 0; Index < PciBarCount; ++Index) {
    const UINTN Address = DebugPortPathConfigAddress(Bus, Uart, PciBarOffset(Index));
    const bool IsIoBar = (PciCfgRead32(Address) & PciBarIoSpace) != 0;
    // True when the kinds match: an I/O BAR with Memory false, or a memory BAR with Memory true.
    if (IsIoBar != Memory) {
      *BarAddress = Address;
      return true;
    }
  }
  return false;
}

UINT32 ClaimBar32(UINTN Address, UINT32 Value, UINT32 Mask) {
  // An address already assigned (by the firmware or an earlier start) stays; the flag bits under
  // ~Mask are not part of it.
  const UINT32 Assigned = PciCfgRead32(Address) & Mask;
  if (Assigned != 0) {
    return Assigned;
  }
  return PciCfgWrite32(Address, Value & Mask);
}

bool BringDebugPortPathEntryToD0(UINTN Bus, const DebugPortPathEntry& Entry) {
  if (Entry.PmcsrOffset == 0) {
    return false;
  }
  const UINTN Pmcsr = DebugPortPathConfigAddress(Bus, Entry, Entry.PmcsrOffset);
  // A function already in D0 is not written and answers false, so the caller leaves the UART's
  // FIFOs alone.
  if ((PciCfgRead16(Pmcsr) & PciPmcsrPowerStateMask) == 0) {
    return false;
  }
  PciCfgAnd16(Pmcsr, static_cast<UINT16>(~PciPmcsrPowerStateMask));
  return true;
}
