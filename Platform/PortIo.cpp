// I/O port accesses on the instruction primitives. The I/O space is 16 bits wide (Intel SDM
// volume 1, section 19.2), so a port number keeps its low 16 bits.
#include "Platform/PortIo.h"

#include "Platform/Arch/ArchPrimitives.h"
#include "Platform/Debug/Debug.h"
#include "Platform/LinkTimeInlining.h"

namespace {
[[nodiscard]] constexpr UINT16 IoPort(UINTN Port) { return static_cast<UINT16>(Port); }
}  // namespace

UINT8 PortRead8(UINTN Port) { return ArchIoRead8(IoPort(Port)); }

UINT8 PortWrite8(UINTN Port, UINT8 Value) {
  ArchIoWrite8(IoPort(Port), Value);
  return Value;
}

// Inlined where it is called: a port the caller computes as aligned (the ACPI timer's, inside its
// 128-byte block) then needs no test of its own.
ZORVANE_INLINED_AT_LINK UINT32 PortRead32(UINTN Port) {
  ASSERT((Port & 3) == 0);
  return ArchIoRead32(IoPort(Port));
}

UINT32 PortWrite32(UINTN Port, UINT32 Value) {
  ASSERT((Port & 3) == 0);
  ArchIoWrite32(IoPort(Port), Value);
  return Value;
}
