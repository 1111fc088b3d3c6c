// The PCI path to a debug UART behind bridges: a byte list of 4-byte DebugPortPathEntry records
// ending at the first entry whose DeviceNumber is 0xFF (the terminator may be that one byte).
// Every entry but the last real one is a PCI-to-PCI bridge; the last real one is the UART. The
// first entry sits on bus 0, each later one on the secondary bus of the bridge before it.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

#pragma pack(push, 1)
struct DebugPortPathEntry {
  UINT8 DeviceNumber;    // bits 4:0 used; 0xFF ends the list
  UINT8 FunctionNumber;  // bits 2:0 used
  UINT16 PmcsrOffset;    // configuration offset of the PM control/status register; 0 = none
};
#pragma pack(pop)
static_assert(sizeof(DebugPortPathEntry) == 4);
static_assert(offsetof(DebugPortPathEntry, DeviceNumber) == 0 &&
              offsetof(DebugPortPathEntry, FunctionNumber) == 1 &&
              offsetof(DebugPortPathEntry, PmcsrOffset) == 2);

constexpr UINT8 DebugPortPathEnd = 0xFF;
constexpr UINT8 PciDeviceNumberMask = 0x1F;
constexpr UINT8 PciFunctionNumberMask = 0x07;
// Largest 16-bit-aligned offset inside a function's 4 KB configuration space.
constexpr UINT16 PciLastConfigWordOffset = 0xFFE;

// Entry Index of the list; PmcsrOffset is stored little-endian.
[[nodiscard]] constexpr DebugPortPathEntry DebugPortPathEntryAt(const UINT8* Path, UINTN Index) {
  const UINT8* Bytes = Path + Index * sizeof(DebugPortPathEntry);
  return {Bytes[0], Bytes[1], static_cast<UINT16>(Bytes[2] | (Bytes[3] << 8))};
}

// Number of real entries (bridges and the UART) before the terminator.
[[nodiscard]] constexpr UINTN DebugPortPathLength(const UINT8* Path) {
  UINTN Count = 0;
  while (Path[Count * sizeof(DebugPortPathEntry)] != DebugPortPathEnd) {
    ++Count;
  }
  return Count;
}

// A list of Size bytes is usable when its terminator lies inside it, every entry before the
// terminator is complete, and every PMCSR offset is an even offset inside configuration space.
// Checked at build time, so the walk above can never run off the end of the list.
[[nodiscard]] constexpr bool IsWellFormedDebugPortPath(const UINT8* Path, UINTN Size) {
  for (UINTN Offset = 0; Offset < Size; Offset += sizeof(DebugPortPathEntry)) {
    if (Path[Offset] == DebugPortPathEnd) {
      return true;
    }
    if (Offset + sizeof(DebugPortPathEntry) > Size) {
      return false;
    }
    const DebugPortPathEntry Entry = DebugPortPathEntryAt(Path, Offset / sizeof(DebugPortPathEntry));
    if ((Entry.PmcsrOffset & 1) != 0 || Entry.PmcsrOffset > PciLastConfigWordOffset) {
      return false;
    }
  }
  return false;
}
