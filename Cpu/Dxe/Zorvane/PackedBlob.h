// Constant byte images kept packed in the image and unpacked at run time: the page's packages are
// mostly UCS-2 text (every other byte 0) and repeated GUIDs and headers, which a small LZ77-style
// code with a run of widened ASCII characters stores in about half the bytes.
//
// The packed form is a sequence of tokens, each followed by its operand bytes:
//   0x00-0x3F  n + 1 literal bytes follow;
//   0x40-0x7F  n - 0x3F ASCII characters follow, each written as a UCS-2 unit (the character, 0);
//   0x80-0xFF  (n & 0x3F) + PACKED_MATCH_MINIMUM bytes are copied from the output, starting
//              (bit 6 of n above the next byte's 8 bits) + 1 bytes back; a copy may overlap what
//              it writes.
// PackBlob makes it at compile time (greedy, the longest match within 512 bytes first);
// BlobUnpacks checks at compile time that unpacking gives back every byte.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

constexpr UINT8 PACKED_WIDE_RUN = 0x40;
constexpr UINT8 PACKED_MATCH = 0x80;
constexpr UINT8 PACKED_MATCH_FAR = 0x40;  // in a copy token: bit 8 of the distance less one
constexpr UINTN PACKED_RUN_MAXIMUM = 0x40;
constexpr UINTN PACKED_MATCH_MINIMUM = 4;
constexpr UINTN PACKED_MATCH_MAXIMUM = PACKED_RUN_MAXIMUM - 1 + PACKED_MATCH_MINIMUM;
constexpr UINTN PACKED_DISTANCE_MAXIMUM = 512;

// Writes the OutputSize bytes that Packed unpacks to into Output.
void UnpackBlob(const UINT8* Packed, UINT8* Output, UINTN OutputSize);

template <UINTN Capacity>
struct PackedBlob {
  UINT8 Bytes[Capacity] = {};
  UINTN Length = 0;  // bytes in use; with a Capacity of 0 the packing only counts

  constexpr void Put(UINT8 Value) {
    if (Length < Capacity) {
      Bytes[Length] = Value;
    }
    ++Length;
  }
};

namespace PackedBlobDetail {

// An ASCII character stored as a UCS-2 unit starts at Offset.
[[nodiscard]] constexpr bool IsWideCharacter(const UINT8* Input, UINTN Offset, UINTN End) {
  return Offset + 1 < End && Input[Offset] >= 0x20 && Input[Offset] < 0x7F &&
         Input[Offset + 1] == 0;
}

// Bytes from Offset on that are whole UCS-2 ASCII units, before End.
[[nodiscard]] constexpr UINTN WideSpan(const UINT8* Input, UINTN Offset, UINTN End) {
  UINTN Span = 0;
  while (IsWideCharacter(Input, Offset + Span, End)) {
    Span += 2;
  }
  return Span;
}

// Two characters or more are worth a wide run.
constexpr UINTN WIDE_SPAN_MINIMUM = 4;

template <UINTN Capacity>
constexpr void PutLiterals(PackedBlob<Capacity>& Packed, const UINT8* Input, UINTN Start,
                           UINTN End) {
  UINTN Offset = Start;
  while (Offset < End) {
    const UINTN Wide = WideSpan(Input, Offset, End);
    if (Wide >= WIDE_SPAN_MINIMUM) {
      for (UINTN Characters = Wide / 2; Characters > 0;) {
        const UINTN Run = Characters < PACKED_RUN_MAXIMUM ? Characters : PACKED_RUN_MAXIMUM;
        Packed.Put(static_cast<UINT8>(PACKED_WIDE_RUN + Run - 1));
        for (UINTN Index = 0; Index < Run; ++Index, Offset += 2) {
          Packed.Put(Input[Offset]);
        }
        Characters -= Run;
      }
      continue;
    }
    UINTN RawEnd = Offset + 1;
    while (RawEnd < End && WideSpan(Input, RawEnd, End) < WIDE_SPAN_MINIMUM) {
      ++RawEnd;
    }
    while (Offset < RawEnd) {
      const UINTN Run = RawEnd - Offset < PACKED_RUN_MAXIMUM ? RawEnd - Offset : PACKED_RUN_MAXIMUM;
      Packed.Put(static_cast<UINT8>(Run - 1));
      for (UINTN Index = 0; Index < Run; ++Index) {
        Packed.Put(Input[Offset++]);
      }
    }
  }
}

}  // namespace PackedBlobDetail

template <UINTN Capacity>
[[nodiscard]] constexpr PackedBlob<Capacity> PackBlob(const UINT8* Input, UINTN Size) {
  PackedBlob<Capacity> Packed;
  UINTN LiteralStart = 0;
  UINTN Offset = 0;
  while (Offset < Size) {
    UINTN BestLength = 0;
    UINTN BestDistance = 0;
    for (UINTN Distance = 1; Distance <= Offset && Distance <= PACKED_DISTANCE_MAXIMUM;
         ++Distance) {
      UINTN Length = 0;
      while (Offset + Length < Size && Length < PACKED_MATCH_MAXIMUM &&
             Input[Offset + Length - Distance] == Input[Offset + Length]) {
        ++Length;
      }
      if (Length > BestLength) {
        BestLength = Length;
        BestDistance = Distance;
      }
    }
    if (BestLength < PACKED_MATCH_MINIMUM) {
      ++Offset;
      continue;
    }
    PackedBlobDetail::PutLiterals(Packed, Input, LiteralStart, Offset);
    const UINTN Far = (BestDistance - 1) >> 8 != 0 ? PACKED_MATCH_FAR : 0;
    Packed.Put(static_cast<UINT8>(PACKED_MATCH + Far + BestLength - PACKED_MATCH_MINIMUM));
    Packed.Put(static_cast<UINT8>(BestDistance - 1));
    Offset += BestLength;
    LiteralStart = Offset;
  }
  PackedBlobDetail::PutLiterals(Packed, Input, LiteralStart, Size);
  return Packed;
}

// The packed bytes unpack to exactly the Size bytes of Input, reading no byte beyond Packed.
[[nodiscard]] constexpr bool BlobUnpacks(const UINT8* Packed, UINTN PackedSize,
                                         const UINT8* Input, UINTN Size) {
  UINT8 Output[1024] = {};
  if (Size > sizeof(Output)) {
    return false;
  }
  UINTN In = 0;
  UINTN Out = 0;
  while (Out < Size) {
    if (In >= PackedSize) {
      return false;
    }
    const UINT8 Token = Packed[In++];
    if (Token >= PACKED_MATCH) {
      const UINTN Distance = ((Token & PACKED_MATCH_FAR) << 2 | Packed[In++]) + 1u;
      if (Distance > Out) {
        return false;
      }
      for (UINTN Count = (Token & (PACKED_RUN_MAXIMUM - 1)) + PACKED_MATCH_MINIMUM; Count > 0;
           --Count) {
        Output[Out] = Output[Out - Distance];
        ++Out;
      }
    } else {
      const bool Wide = Token >= PACKED_WIDE_RUN;
      for (UINTN Count = (Token & (PACKED_RUN_MAXIMUM - 1)) + 1u; Count > 0; --Count) {
        Output[Out++] = Packed[In++];
        if (Wide) {
          Output[Out++] = 0;
        }
      }
    }
  }
  if (Out != Size || In != PackedSize) {
    return false;
  }
  for (UINTN Index = 0; Index < Size; ++Index) {
    if (Output[Index] != Input[Index]) {
      return false;
    }
  }
  return true;
}
