// Byte and string helpers. In the firmware image the compiler may turn these loops into calls
// to memmove/memset, which Platform/Arch/X64/CompilerSupport.cpp provides there.
#include "Platform/MemoryOps.h"

void* CopyMem(void* Destination, const void* Source, UINTN Length) {
  auto* To = static_cast<UINT8*>(Destination);
  const auto* From = static_cast<const UINT8*>(Source);
  if (To == From || Length == 0) {
    return Destination;
  }
  // Copy away from the overlap: forwards when the destination lies below the source.
  if (To < From) {
    for (UINTN Index = 0; Index < Length; ++Index) {
      To[Index] = From[Index];
    }
  } else {
    for (UINTN Index = Length; Index > 0; --Index) {
      To[Index - 1] = From[Index - 1];
    }
  }
  return Destination;
}

void* SetMem(void* Buffer, UINTN Length, UINT8 Value) {
  auto* Bytes = static_cast<UINT8*>(Buffer);
  for (UINTN Index = 0; Index < Length; ++Index) {
    Bytes[Index] = Value;
  }
  return Buffer;
}

void* ZeroMem(void* Buffer, UINTN Length) { return SetMem(Buffer, Length, 0); }

bool MemEqual(const void* A, const void* B, UINTN Length) {
  const auto* Left = static_cast<const UINT8*>(A);
  const auto* Right = static_cast<const UINT8*>(B);
  for (UINTN Index = 0; Index < Length; ++Index) {
    if (Left[Index] != Right[Index]) {
      return false;
    }
  }
  return true;
}

UINTN AsciiStrLen(const CHAR8* String) {
  UINTN Length = 0;
  while (String[Length] != '\0') {
    ++Length;
  }
  return Length;
}

UINTN WideStrLen(const CHAR16* String) {
  UINTN Length = 0;
  while (String[Length] != u'\0') {
    ++Length;
  }
  return Length;
}
