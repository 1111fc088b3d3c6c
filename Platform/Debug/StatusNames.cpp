// Names of the status codes (UEFI 2.10, appendix D) as "%r" prints them. The readable lists below
// are packed at compile time into a word list and, per name, the numbers of its words: the words
// "Error", "Warning", "Buffer" and the like are stored once, and the image carries no pointer
// table.
#include "Platform/ConstantBytes.h"
#include "Platform/Debug/DebugFormat.h"

namespace {

constexpr CHAR8 SUCCESS_NAME[] = "Success";

// Error codes 1 to 35 (with the top bit set); 29 and 30 are not assigned.
constexpr CHAR8 ErrorNames[] =
    "Load Error\0"
    "Invalid Parameter\0"
    "Unsupported\0"
    "Bad Buffer Size\0"
    "Buffer Too Small\0"
    "Not Ready\0"
    "Device Error\0"
    "Write Protected\0"
    "Out of Resources\0"
    "Volume Corrupt\0"
    "Volume Full\0"
    "No Media\0"
    "Media Changed\0"
    "Not Found\0"
    "Access Denied\0"
    "No Response\0"
    "No Mapping\0"
    "Time Out\0"
    "Not Started\0"
    "Already Started\0"
    "Aborted\0"
    "ICMP Error\0"
    "TFTP Error\0"
    "Protocol Error\0"
    "Incompatible Version\0"
    "Security Violation\0"
    "CRC Error\0"
    "End of Media\0"
    "\0"
    "\0"
    "End of File\0"
    "Invalid Language\0"
    "Compromised Data\0"
    "IP Address Conflict\0"
    "HTTP Error\0";
constexpr UINTN ErrorNameCount = 35;

// Warning codes 1 to 7.
constexpr CHAR8 WarningNames[] =
    "Warning Unknown Glyph\0"
    "Warning Delete Failure\0"
    "Warning Write Failure\0"
    "Warning Buffer Too Small\0"
    "Warning Stale Data\0"
    "Warning File System\0"
    "Warning Reset Required\0";
constexpr UINTN WarningNameCount = 7;

[[nodiscard]] constexpr UINTN NameCount(const CHAR8* Names, UINTN Size) {
  UINTN Count = 0;
  for (UINTN Index = 0; Index + 1 < Size; ++Index) {
    Count += Names[Index] == '\0' ? 1 : 0;
  }
  return Count;
}
static_assert(NameCount(ErrorNames, sizeof(ErrorNames)) == ErrorNameCount);
static_assert(NameCount(WarningNames, sizeof(WarningNames)) == WarningNameCount);

// Names in "%r" order: Success, the error codes 1 to 35, the warning codes 1 to 7.
constexpr UINTN NAME_COUNT = 1 + ErrorNameCount + WarningNameCount;

// The Index-th name (from 0), as the list it sits in gives it.
[[nodiscard]] constexpr const CHAR8* PlainName(UINTN Index) {
  if (Index == 0) {
    return SUCCESS_NAME;
  }
  const CHAR8* Names = Index <= ErrorNameCount ? ErrorNames : WarningNames;
  UINTN Skip = Index <= ErrorNameCount ? Index - 1 : Index - 1 - ErrorNameCount;
  for (; Skip > 0; --Skip) {
    while (*Names != '\0') {
      ++Names;
    }
    ++Names;
  }
  return Names;
}

// Packed form. Words: the characters of each distinct word, the last one with bit 7 set.
// Names: per name the numbers of its words, the last with bit 7 set; EMPTY_NAME for a code that
// has no name. Words within a name are separated by one blank.
constexpr UINT8 LAST_MARK = 0x80;
constexpr UINT8 EMPTY_NAME = 0xFF;
constexpr UINT8 VALUE_MASK = 0x7F;

[[nodiscard]] constexpr bool SameWord(const CHAR8* Left, const CHAR8* Right) {
  for (;; ++Left, ++Right) {
    const bool LeftEnds = *Left == ' ' || *Left == '\0';
    const bool RightEnds = *Right == ' ' || *Right == '\0';
    if (LeftEnds || RightEnds) {
      return LeftEnds && RightEnds;
    }
    if (*Left != *Right) {
      return false;
    }
  }
}

template <UINTN WordBytes, UINTN NameBytes>
struct PackedNames {
  UINT8 Words[WordBytes] = {};
  UINT8 Names[NameBytes] = {};
  UINTN WordLength = 0;  // bytes of Words in use
  UINTN NameLength = 0;
  UINTN WordCount = 0;
};

// Packs every name; with zero capacities it only counts, to size the real arrays.
template <UINTN WordBytes, UINTN NameBytes>
constexpr PackedNames<WordBytes, NameBytes> PackNames() {
  PackedNames<WordBytes, NameBytes> Packed;
  const CHAR8* FirstWords[NAME_COUNT * 4] = {};
  for (UINTN Index = 0; Index < NAME_COUNT; ++Index) {
    const CHAR8* Cursor = PlainName(Index);
    if (*Cursor == '\0') {
      if (Packed.NameLength < NameBytes) {
        Packed.Names[Packed.NameLength] = EMPTY_NAME;
      }
      ++Packed.NameLength;
      continue;
    }
    while (*Cursor != '\0') {
      UINTN Word = 0;
      while (Word < Packed.WordCount && !SameWord(FirstWords[Word], Cursor)) {
        ++Word;
      }
      if (Word == Packed.WordCount) {
        FirstWords[Packed.WordCount++] = Cursor;
        for (const CHAR8* Letter = Cursor; *Letter != ' ' && *Letter != '\0'; ++Letter) {
          const bool Last = Letter[1] == ' ' || Letter[1] == '\0';
          if (Packed.WordLength < WordBytes) {
            Packed.Words[Packed.WordLength] = static_cast<UINT8>(*Letter | (Last ? LAST_MARK : 0));
          }
          ++Packed.WordLength;
        }
      }
      while (*Cursor != ' ' && *Cursor != '\0') {
        ++Cursor;
      }
      while (*Cursor == ' ') {
        ++Cursor;
      }
      if (Packed.NameLength < NameBytes) {
        Packed.Names[Packed.NameLength] =
            static_cast<UINT8>(Word | (*Cursor == '\0' ? LAST_MARK : 0));
      }
      ++Packed.NameLength;
    }
  }
  return Packed;
}

constexpr auto SIZES = PackNames<0, 0>();
static_assert(SIZES.WordCount < LAST_MARK - 1, "word numbers fit in 7 bits, EMPTY_NAME apart");
constexpr auto PACKED = PackNames<SIZES.WordLength, SIZES.NameLength>();

// The image carries the two arrays alone, not the packing's counters.
constexpr auto WORDS = CopyBytes(PACKED.Words);
constexpr auto NAMES = CopyBytes(PACKED.Names);

// What follows the Count-th entry of a list whose entries end with bit 7 set.
[[nodiscard]] constexpr const UINT8* SkipMarked(const UINT8* Entries, UINTN Count) {
  for (; Count > 0; --Count) {
    while ((*Entries++ & LAST_MARK) == 0) {
    }
  }
  return Entries;
}

// Whether the packed form gives back the readable name, character for character.
[[nodiscard]] constexpr bool Unpacks(UINTN Index) {
  const UINT8* Cursor = SkipMarked(PACKED.Names, Index);
  const CHAR8* Plain = PlainName(Index);
  if (*Cursor == EMPTY_NAME) {
    return *Plain == '\0';
  }
  for (bool First = true;; First = false) {
    if (!First && *Plain++ != ' ') {
      return false;
    }
    const UINT8* Word = SkipMarked(PACKED.Words, *Cursor & VALUE_MASK);
    do {
      if (*Plain++ != (*Word & VALUE_MASK)) {
        return false;
      }
    } while ((*Word++ & LAST_MARK) == 0);
    if ((*Cursor++ & LAST_MARK) != 0) {
      return *Plain == '\0';
    }
  }
}

[[nodiscard]] constexpr bool EveryNameUnpacks() {
  for (UINTN Index = 0; Index < NAME_COUNT; ++Index) {
    if (!Unpacks(Index)) {
      return false;
    }
  }
  return true;
}
static_assert(EveryNameUnpacks());

}  // namespace

bool PutEfiStatusName(DebugTextWriter& Writer, EFI_STATUS Status) {
  UINTN Index = 0;
  if (EFI_ERROR(Status)) {
    Index = Status & ~EFI_ERROR_BIT;
    if (Index == 0 || Index > ErrorNameCount) {
      return false;
    }
  } else if (Status != EFI_SUCCESS) {
    if (Status > WarningNameCount) {
      return false;
    }
    Index = ErrorNameCount + Status;
  }

  const UINT8* Cursor = SkipMarked(NAMES.Bytes, Index);
  if (*Cursor == EMPTY_NAME) {
    return false;
  }
  for (;;) {
    const UINT8* Word = SkipMarked(WORDS.Bytes, *Cursor & VALUE_MASK);
    do {
      Writer.Put(static_cast<CHAR8>(*Word & VALUE_MASK));
    } while ((*Word++ & LAST_MARK) == 0);
    if ((*Cursor++ & LAST_MARK) != 0) {
      return true;
    }
    Writer.Put(' ');
  }
}
