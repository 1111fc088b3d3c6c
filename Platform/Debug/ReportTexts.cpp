// The reports' texts (ReportTexts.h): the readable lists below and in AssertionSite.h are packed
// at compile time into entries and a dictionary. An entry is its text's bytes up to a NUL, where
// a byte below 0x80 is the character itself and a byte from 0x80 on stands for a word of the
// dictionary; a word's last character has bit 7 set. The image carries no pointer table and no
// text twice.
#include "Platform/Debug/ReportTexts.h"

#include "Platform/ConstantBytes.h"
#include "Platform/ImageData.h"

namespace {

// Names of the status codes (UEFI 2.10, appendix D) as "%r" prints them, in number order:
// Success, the error codes 1 to 35 (with the top bit set; 29 and 30 are not assigned), the
// warning codes 1 to 7.
constexpr CHAR8 STATUS_NAMES[] =
    "Success\0"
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
    "HTTP Error\0"
    "Warning Unknown Glyph\0"
    "Warning Delete Failure\0"
    "Warning Write Failure\0"
    "Warning Buffer Too Small\0"
    "Warning Stale Data\0"
    "Warning File System\0"
    "Warning Reset Required";
static_assert(EntryCount(STATUS_NAMES) == REPORT_TEXT_FIRST_FILE);

// The dictionary: words and fragments the texts share, chosen for the bytes they save. Any
// dictionary packs every text correctly; a word that no longer pays fails the build below.
constexpr CHAR8 WORD_LIST[] =
    "Warning \0.cpp\0 Error\0Buffer\0Handle\0te\0ces\0age\0Hii\0OpCode\0or\0 Too Small\0ot \0"
    "Pro\0Media\0Sta\0Invalid \0re\0Size\0 of \0Volume \0ng\0le\0Data\0HobList\0er\0 Failu\0"
    "Re\0ri\0No \0End\0ad\0on\0ol\0ti\0Upda\0De\0vi\0Out\0ou\0ed\0Tim\0om\0ack\0Tsc\0ted\0"
    "Langu\0orm\0(Status)";
constexpr UINTN WORD_COUNT = EntryCount(WORD_LIST);

constexpr UINT8 WORD_MARK = 0x80;  // an entry's byte from here on is a word's number + WORD_MARK
constexpr UINT8 LAST_MARK = 0x80;  // on a word's last character
constexpr UINT8 CHARACTER_MASK = 0x7F;
static_assert(WORD_COUNT <= 0x100 - WORD_MARK, "every word's number fits a byte");

// Every text in number order, as one list of NUL-terminated texts.
template <UINTN Size>
struct TextList {
  CHAR8 Bytes[Size] = {};
};

template <UINTN First, UINTN Second, UINTN Third>
[[nodiscard]] constexpr TextList<First + Second + Third> JoinLists(const CHAR8 (&A)[First],
                                                                   const CHAR8 (&B)[Second],
                                                                   const CHAR8 (&C)[Third]) {
  TextList<First + Second + Third> Joined;
  UINTN Length = 0;
  for (const CHAR8 Character : A) {
    Joined.Bytes[Length++] = Character;
  }
  for (const CHAR8 Character : B) {
    Joined.Bytes[Length++] = Character;
  }
  for (const CHAR8 Character : C) {
    Joined.Bytes[Length++] = Character;
  }
  return Joined;
}

constexpr auto READABLE = JoinLists(STATUS_NAMES, ASSERTION_FILE_NAMES, ASSERTION_TEXTS);

[[nodiscard]] constexpr UINTN TextLength(const CHAR8* Text) {
  UINTN Length = 0;
  while (Text[Length] != '\0') {
    ++Length;
  }
  return Length;
}

// Where each word of the readable dictionary starts, worked out once for the packing.
struct WordStarts {
  const CHAR8* Start[WORD_COUNT] = {};
};

[[nodiscard]] constexpr WordStarts FindWordStarts() {
  WordStarts Words;
  const CHAR8* Word = WORD_LIST;
  for (UINTN Number = 0; Number < WORD_COUNT; ++Number) {
    Words.Start[Number] = Word;
    Word += TextLength(Word) + 1;
  }
  return Words;
}

constexpr WordStarts WORD_STARTS = FindWordStarts();

// The longest word that Text starts with, or WORD_COUNT for none.
[[nodiscard]] constexpr UINTN LongestWordAt(const CHAR8* Text) {
  UINTN Best = WORD_COUNT;
  UINTN BestLength = 0;
  for (UINTN Number = 0; Number < WORD_COUNT; ++Number) {
    const CHAR8* Word = WORD_STARTS.Start[Number];
    UINTN Length = 0;
    while (Word[Length] != '\0' && Word[Length] == Text[Length]) {
      ++Length;
    }
    if (Word[Length] == '\0' && Length > BestLength) {
      Best = Number;
      BestLength = Length;
    }
  }
  return Best;
}

template <UINTN EntryBytes, UINTN WordBytes>
struct PackedTexts {
  UINT8 Entries[EntryBytes] = {};
  UINT8 Words[WordBytes] = {};
  UINTN EntryLength = 0;  // bytes of Entries in use
  UINTN WordLength = 0;
  UINTN Uses[WORD_COUNT] = {};

  constexpr void PutEntryByte(UINT8 Value) {
    if (EntryLength < EntryBytes) {
      Entries[EntryLength] = Value;
    }
    ++EntryLength;
  }
};

// Packs every text, each word the longest one that fits; with zero capacities it only counts, to
// size the real arrays.
template <UINTN EntryBytes, UINTN WordBytes>
constexpr PackedTexts<EntryBytes, WordBytes> PackTexts() {
  PackedTexts<EntryBytes, WordBytes> Packed;
  for (UINTN Number = 0; Number < WORD_COUNT; ++Number) {
    for (const CHAR8* Letter = WORD_STARTS.Start[Number]; *Letter != '\0'; ++Letter) {
      if (Packed.WordLength < WordBytes) {
        Packed.Words[Packed.WordLength] =
            static_cast<UINT8>(*Letter | (Letter[1] == '\0' ? LAST_MARK : 0));
      }
      ++Packed.WordLength;
    }
  }
  for (UINTN Offset = 0; Offset < sizeof(READABLE.Bytes);) {
    const UINTN Word = LongestWordAt(&READABLE.Bytes[Offset]);
    if (READABLE.Bytes[Offset] != '\0' && Word < WORD_COUNT) {
      Packed.PutEntryByte(static_cast<UINT8>(WORD_MARK + Word));
      ++Packed.Uses[Word];
      Offset += TextLength(WORD_STARTS.Start[Word]);
    } else {
      Packed.PutEntryByte(static_cast<UINT8>(READABLE.Bytes[Offset++]));
    }
  }
  return Packed;
}

constexpr auto SIZES = PackTexts<0, 0>();
constexpr auto PACKED = PackTexts<SIZES.EntryLength, SIZES.WordLength>();

// The image carries the two arrays alone, not the packing's counters.
ZORVANE_NATURALLY_ALIGNED constexpr auto ENTRIES = CopyBytes(PACKED.Entries);
ZORVANE_NATURALLY_ALIGNED constexpr auto WORDS = CopyBytes(PACKED.Words);

// Hands every character of text Number to Put. The one reading of the packed form, for the image
// and for the checks below.
template <typename Sink>
constexpr void ForEachCharacter(const UINT8* Entries, const UINT8* Words, UINTN Number, Sink Put) {
  for (; Number > 0; --Number) {
    while (*Entries++ != 0) {
    }
  }
  for (UINT8 Byte; (Byte = *Entries++) != 0;) {
    if (Byte < WORD_MARK) {
      Put(static_cast<CHAR8>(Byte));
      continue;
    }
    const UINT8* Word = Words;
    for (UINTN Skip = Byte - WORD_MARK; Skip > 0; --Skip) {
      while ((*Word++ & LAST_MARK) == 0) {
      }
    }
    UINT8 Letter;
    do {
      Letter = *Word++;
      Put(static_cast<CHAR8>(Letter & CHARACTER_MASK));
    } while ((Letter & LAST_MARK) == 0);
  }
}

// Every text comes back character for character, and the longest of each kind fits its buffer.
[[nodiscard]] constexpr bool EveryTextUnpacks() {
  const CHAR8* Plain = READABLE.Bytes;
  for (UINTN Number = 0; Number < EntryCount(READABLE.Bytes); ++Number) {
    UINTN Length = 0;
    bool Same = true;
    ForEachCharacter(PACKED.Entries, PACKED.Words, Number, [&](CHAR8 Character) {
      Same = Same && Plain[Length] == Character;
      ++Length;
    });
    if (!Same || Length != TextLength(Plain)) {
      return false;
    }
    const bool IsFile = Number >= REPORT_TEXT_FIRST_FILE && Number < REPORT_TEXT_FIRST_ASSERTION;
    if ((IsFile && Length >= REPORT_FILE_NAME_BUFFER_SIZE) ||
        (Number >= REPORT_TEXT_FIRST_ASSERTION && Length >= REPORT_ASSERTION_TEXT_BUFFER_SIZE)) {
      return false;
    }
    Plain += Length + 1;
  }
  return true;
}
static_assert(EveryTextUnpacks());

// Every character stands for itself below WORD_MARK.
[[nodiscard]] constexpr bool TextsAreAscii() {
  for (const CHAR8 Character : READABLE.Bytes) {
    if (static_cast<UINT8>(Character) >= WORD_MARK) {
      return false;
    }
  }
  return true;
}
static_assert(TextsAreAscii());

// A word stored once and used Uses times saves (length - 1) bytes a use and costs its length.
[[nodiscard]] constexpr bool EveryWordPays() {
  for (UINTN Number = 0; Number < WORD_COUNT; ++Number) {
    const UINTN Length = TextLength(WORD_STARTS.Start[Number]);
    if (PACKED.Uses[Number] * (Length - 1) <= Length) {
      return false;
    }
  }
  return true;
}
static_assert(EveryWordPays(), "a word of WORD_LIST saves no byte: take it out");

}  // namespace

void PutReportText(DebugTextWriter& Writer, UINTN Number) {
  ForEachCharacter(ENTRIES.Bytes, WORDS.Bytes, Number,
                          [&](CHAR8 Character) { Writer.Put(Character); });
}

const CHAR8* ReportTextInto(CHAR8* Buffer, UINTN BufferSize, UINTN Number) {
  DebugTextWriter Writer = {Buffer, BufferSize - 1, 0};
  PutReportText(Writer, Number);
  Buffer[Writer.Length] = '\0';
  return Buffer;
}

void PutEfiStatusName(DebugTextWriter& Writer, EFI_STATUS Status) {
  UINTN Number = 0;
  if (EFI_ERROR(Status)) {
    Number = Status & ~EFI_ERROR_BIT;
    if (Number == 0 || Number > STATUS_ERROR_NAME_COUNT) {
      return;
    }
  } else if (Status != EFI_SUCCESS) {
    if (Status > STATUS_WARNING_NAME_COUNT) {
      return;
    }
    Number = STATUS_ERROR_NAME_COUNT + Status;
  }
  PutReportText(Writer, Number);
}
