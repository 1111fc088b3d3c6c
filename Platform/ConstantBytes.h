// A byte array made at compile time, copied out of a larger constant (a builder's working
// object, with its counters and marks) so that the image carries the bytes alone.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

template <UINTN Size>
struct ByteArray {
  UINT8 Bytes[Size];
};

template <UINTN Size>
[[nodiscard]] constexpr ByteArray<Size> CopyBytes(const UINT8 (&Source)[Size]) {
  ByteArray<Size> Copy = {};
  for (UINTN Index = 0; Index < Size; ++Index) {
    Copy.Bytes[Index] = Source[Index];
  }
  return Copy;
}
