// Formatting of debug messages: "%a" an ASCII string, "%d" a decimal number, "%r" the name of an
// EFI_STATUS, "%%" a percent sign (Platform/Debug.h says how arguments are passed).
#pragma once

#include "Platform/Debug.h"

// Writes at most BufferSize - 1 characters and a NUL into Buffer (nothing when BufferSize is 0),
// dropping what does not fit, and returns the number of characters written before the NUL.
UINTN FormatDebugText(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format,
                      const DebugArgument* Arguments, UINTN ArgumentCount);

// The name "%r" prints for Status, or null for a code without a name.
[[nodiscard]] const CHAR8* EfiStatusName(EFI_STATUS Status);
