// Byte and string helpers. The byte operations are the compiler's own memory builtins: in the
// firmware image they become calls to Platform/Arch/X64/CompilerSupport.cpp (string
// instructions, a few bytes each), on the host to the C library.
#include "Platform/MemoryOps.h"

void* CopyMem(void* Destination, const void* Source, UINTN Length) {
  return __builtin_memmove(Destination, Source, Length);
}

void* SetMem(void* Buffer, UINTN Length, UINT8 Value) {
  return __builtin_memset(Buffer, Value, Length);
}

void* ZeroMem(void* Buffer, UINTN Length) { return __builtin_memset(Buffer, 0, Length); }

bool MemEqual(const void* A, const void* B, UINTN Length) {
  return __builtin_memcmp(A, B, Length) == 0;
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
