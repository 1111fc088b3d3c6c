// 8-bit memory-mapped register accesses, for a debug UART whose registers are memory-mapped.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

UINT8 MemoryRead8(UINTN Address);
UINT8 MemoryWrite8(UINTN Address, UINT8 Value);  // returns Value
