// The debug facility's one way out: every formatted message and assertion report leaves through
// this function. The platform only declares it. The driver's build links the serial debug port
// (Library/DebugPort) as its implementation; a unit test links a recorder instead, so the
// facility never depends on the library above it.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// The number of bytes written: NumberOfBytes, or 0 for a null buffer, a drain request
// (NumberOfBytes 0), or an output that cannot take the bytes.
UINTN WriteDebugPort(const UINT8* Buffer, UINTN NumberOfBytes);
