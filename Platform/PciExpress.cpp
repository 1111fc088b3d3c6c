// PCI Express configuration accesses through the memory-mapped (ECAM) window (PCI Express Base
// 5.0, section 7.2.2): 256 buses of 32 devices of 8 functions of 4 KiB each.
#include "Platform/PciExpress.h"

#include "Platform/Arch/ArchPrimitives.h"
#include "Platform/BuildSettings.h"
#include "Platform/Debug/Debug.h"

namespace {

constexpr UINTN PCI_EXPRESS_WINDOW_MASK = 0xFFFFFFF;  // the window spans 2^28 bytes

// Checks the address and gives its place in memory. After a failed check the access still stays
// inside the window, so that a debugger that resumes the assertion cannot send it elsewhere.
[[nodiscard]] UINTN WindowAddress(UINTN Address) {
  ZORVANE_ASSERT_TEXT((Address & ~PCI_EXPRESS_WINDOW_MASK) == 0, "((Address) & ~0xfffffff) == 0");
  return PcdPciExpressBaseAddress + (Address & PCI_EXPRESS_WINDOW_MASK);
}

[[nodiscard]] UINTN WindowAddress16(UINTN Address) {
  const UINTN Location = WindowAddress(Address);
  ASSERT((Address & 1) == 0);
  return Location;
}

[[nodiscard]] UINTN WindowAddress32(UINTN Address) {
  const UINTN Location = WindowAddress(Address);
  ASSERT((Address & 3) == 0);
  return Location;
}

}  // namespace

UINT8 PciCfgRead8(UINTN Address) { return ArchMmioRead8(WindowAddress(Address)); }

UINT16 PciCfgRead16(UINTN Address) { return ArchMmioRead16(WindowAddress16(Address)); }

UINT32 PciCfgRead32(UINTN Address) { return ArchMmioRead32(WindowAddress32(Address)); }

UINT16 PciCfgWrite16(UINTN Address, UINT16 Value) {
  ArchMmioWrite16(WindowAddress16(Address), Value);
  return Value;
}

UINT32 PciCfgWrite32(UINTN Address, UINT32 Value) {
  ArchMmioWrite32(WindowAddress32(Address), Value);
  return Value;
}

UINT8 PciCfgOr8(UINTN Address, UINT8 OrData) {
  const UINTN Location = WindowAddress(Address);
  const UINT8 Value = static_cast<UINT8>(ArchMmioRead8(Location) | OrData);
  ArchMmioWrite8(Location, Value);
  return Value;
}

UINT16 PciCfgOr16(UINTN Address, UINT16 OrData) {
  const UINTN Location = WindowAddress16(Address);
  const UINT16 Value = static_cast<UINT16>(ArchMmioRead16(Location) | OrData);
  ArchMmioWrite16(Location, Value);
  return Value;
}

UINT16 PciCfgAnd16(UINTN Address, UINT16 AndData) {
  const UINTN Location = WindowAddress16(Address);
  const UINT16 Value = static_cast<UINT16>(ArchMmioRead16(Location) & AndData);
  ArchMmioWrite16(Location, Value);
  return Value;
}
