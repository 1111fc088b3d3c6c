// I/O port accesses. 32-bit ports must be a multiple of 4 ("(Port & 3) == 0" is asserted).
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

UINT8 PortRead8(UINTN Port);
UINT8 PortWrite8(UINTN Port, UINT8 Value);  // returns Value
UINT32 PortRead32(UINTN Port);
UINT32 PortWrite32(UINTN Port, UINT32 Value);  // returns Value
