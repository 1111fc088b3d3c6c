// Formatting of debug messages: "%a" an ASCII string, "%d" a decimal number, "%r" the name of an
// EFI_STATUS, "%%" a percent sign (Platform/Debug/Debug.h says how arguments are passed).
#pragma once

#include "Platform/Debug/Debug.h"

// Writes at most BufferSize - 1 characters and a NUL into Buffer (nothing when BufferSize is 0),
// dropping what does not fit, and returns the number of characters written before the NUL.
UINTN FormatDebugText(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format,
                      const DebugArgument* Arguments, UINTN ArgumentCount);

// Appends to a fixed buffer, keeping the last byte for the NUL.
struct DebugTextWriter {
  CHAR8* Buffer;
  UINTN Capacity;  // characters before the NUL
  UINTN Length;

  void Put(CHAR8 Character);
  void PutString(const CHAR8* String);  // a null String puts "(null)", as "%a" prints it
};

// An empty writer into Buffer of BufferSize bytes (at least 1). Out of line: made inline with a
// constant size, the capacity and the length become a 16-byte vector constant of the image.
[[nodiscard]] DebugTextWriter DebugTextWriterOver(CHAR8* Buffer, UINTN BufferSize);

// Puts the name "%r" prints for Status and returns true, or returns false (putting nothing) for a
// code without a name.
[[nodiscard]] bool PutEfiStatusName(DebugTextWriter& Writer, EFI_STATUS Status);
