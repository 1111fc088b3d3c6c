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
// PackBlob makes it at compile time (the cheapest parse, with copies from within 512 bytes);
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

// The inputs the packing takes, at most.
constexpr UINTN PACK_INPUT_MAXIMUM = 1024;

enum class TokenKind : UINT8 { Raw, Wide, Match };

// The cheapest way to pack the input from each offset on, worked out from the end backwards: at
// every offset each token that can start there (a copy of any length up to the longest match, a
// literal run, a run of widened characters) is weighed with the cheapest packing of what follows
// it. Ties keep the first token weighed, so the packing is the same on every build.
struct Parse {
  // The nearest earlier offset whose two bytes hash alike (NO_OFFSET: none), so that the search
  // for a copy visits only the offsets a copy of PACKED_MATCH_MINIMUM bytes can start at.
  UINT16 Previous[PACK_INPUT_MAXIMUM] = {};
  UINT16 Cost[PACK_INPUT_MAXIMUM + 1] = {};
  TokenKind Kind[PACK_INPUT_MAXIMUM] = {};
  UINT8 Count[PACK_INPUT_MAXIMUM] = {};  // bytes copied, raw bytes or widened characters
  UINT16 Distance[PACK_INPUT_MAXIMUM] = {};
};

constexpr UINT16 NO_OFFSET = 0xFFFF;

[[nodiscard]] constexpr UINTN PairHash(const UINT8* Input, UINTN Offset) {
  return (Input[Offset] ^ (Input[Offset + 1] << 3)) & 0xFF;
}

constexpr void LinkPairs(Parse& Result, const UINT8* Input, UINTN Size) {
  UINT16 Head[256] = {};
  for (UINT16& Entry : Head) {
    Entry = NO_OFFSET;
  }
  for (UINTN Offset = 0; Offset < Size; ++Offset) {
    Result.Previous[Offset] = NO_OFFSET;
    if (Offset + 1 < Size) {
      const UINTN Hash = PairHash(Input, Offset);
      Result.Previous[Offset] = Head[Hash];
      Head[Hash] = static_cast<UINT16>(Offset);
    }
  }
}

constexpr void ParseFrom(Parse& Result, const UINT8* Input, UINTN Offset, UINTN Size) {
  UINTN BestLength = 0;
  UINTN BestDistance = 0;
  for (UINTN From = Result.Previous[Offset];
       From != NO_OFFSET && Offset - From <= PACKED_DISTANCE_MAXIMUM;
       From = Result.Previous[From]) {
    const UINTN Distance = Offset - From;
    UINTN Length = 0;
    while (Offset + Length < Size && Length < PACKED_MATCH_MAXIMUM &&
           Input[Offset + Length - Distance] == Input[Offset + Length]) {
      ++Length;
    }
    if (Length > BestLength) {
      BestLength = Length;
      BestDistance = Distance;
      if (Length == PACKED_MATCH_MAXIMUM || Offset + Length == Size) {
        break;  // no farther copy can be longer
      }
    }
  }
  UINTN Best = ~UINTN{0};
  const auto Weigh = [&](UINTN Cost, TokenKind Kind, UINTN Count, UINTN Distance) {
    if (Cost < Best) {
      Best = Cost;
      Result.Kind[Offset] = Kind;
      Result.Count[Offset] = static_cast<UINT8>(Count);
      Result.Distance[Offset] = static_cast<UINT16>(Distance);
    }
  };
  for (UINTN Length = PACKED_MATCH_MINIMUM; Length <= BestLength; ++Length) {
    Weigh(2 + Result.Cost[Offset + Length], TokenKind::Match, Length, BestDistance);
  }
  for (UINTN Count = 1; Count <= PACKED_RUN_MAXIMUM && Offset + Count <= Size; ++Count) {
    Weigh(1 + Count + Result.Cost[Offset + Count], TokenKind::Raw, Count, 0);
  }
  for (UINTN Count = 1;
       Count <= PACKED_RUN_MAXIMUM && IsWideCharacter(Input, Offset + 2 * (Count - 1), Size);
       ++Count) {
    Weigh(1 + Count + Result.Cost[Offset + 2 * Count], TokenKind::Wide, Count, 0);
  }
  Result.Cost[Offset] = static_cast<UINT16>(Best);
}

}  // namespace PackedBlobDetail

template <UINTN Capacity>
[[nodiscard]] constexpr PackedBlob<Capacity> PackBlob(const UINT8* Input, UINTN Size) {
  using namespace PackedBlobDetail;
  PackedBlob<Capacity> Packed;
  if (Size > PACK_INPUT_MAXIMUM) {
    Packed.Length = ~UINTN{0};  // too long to pack: BlobUnpacks refuses it
    return Packed;
  }
  Parse Result;
  LinkPairs(Result, Input, Size);
  for (UINTN Offset = Size; Offset-- > 0;) {
    ParseFrom(Result, Input, Offset, Size);
  }
  for (UINTN Offset = 0; Offset < Size;) {
    const UINTN Count = Result.Count[Offset];
    switch (Result.Kind[Offset]) {
      case TokenKind::Match: {
        const UINTN Distance = Result.Distance[Offset];
        const UINTN Far = (Distance - 1) >> 8 != 0 ? PACKED_MATCH_FAR : 0;
        Packed.Put(static_cast<UINT8>(PACKED_MATCH + Far + Count - PACKED_MATCH_MINIMUM));
        Packed.Put(static_cast<UINT8>(Distance - 1));
        Offset += Count;
        break;
      }
      case TokenKind::Raw:
        Packed.Put(static_cast<UINT8>(Count - 1));
        for (UINTN Index = 0; Index < Count; ++Index) {
          Packed.Put(Input[Offset++]);
        }
        break;
      case TokenKind::Wide:
        Packed.Put(static_cast<UINT8>(PACKED_WIDE_RUN + Count - 1));
        for (UINTN Index = 0; Index < Count; ++Index, Offset += 2) {
          Packed.Put(Input[Offset]);
        }
        break;
    }
  }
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
