// 8-bit memory-mapped register accesses on the instruction primitives.
#include "Platform/Mmio.h"

#include "Platform/Arch/ArchPrimitives.h"

UINT8 MemoryRead8(UINTN Address) { return ArchMmioRead8(Address); }

UINT8 MemoryWrite8(UINTN Address, UINT8 Value) {
  ArchMmioWrite8(Address, Value);
  return Value;
}
