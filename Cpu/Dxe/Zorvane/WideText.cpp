#include "Cpu/Dxe/Zorvane/WideText.h"

namespace {

constexpr UINT64 DECIMAL_RADIX = 10;
constexpr UINT64 HEX_RADIX = 16;
// A string literal, not an array of its own: the formatter's digits are the same literal, and
// the linker keeps one copy of both.
constexpr const CHAR8* DIGIT_CHARACTERS = "0123456789ABCDEF";

}  // namespace

CHAR16* WideStringEnd(CHAR16* String) {
  while (*String != u'\0') {
    ++String;
  }
  return String;
}

const CHAR8* CopyAsciiAsWide(CHAR16* Destination, const CHAR8* Source) {
  while ((*Destination++ = static_cast<UINT8>(*Source++)) != u'\0') {
  }
  return Source;
}

UINTN ValueToWideText(CHAR16* Buffer, UINTN Flags, UINT64 Value, UINTN Width) {
  const UINT64 Radix = (Flags & VALUE_TEXT_HEX) != 0 ? HEX_RADIX : DECIMAL_RADIX;

  // Digits come out least significant first; keep them reversed and copy the leading ones.
  CHAR16 Reversed[VALUE_TEXT_MAX_DIGITS];
  UINTN DigitCount = 0;
  do {
    Reversed[DigitCount++] = static_cast<UINT8>(DIGIT_CHARACTERS[Value % Radix]);
    Value /= Radix;
  } while (Value != 0);

  UINTN Length = 0;
  if ((Flags & VALUE_TEXT_ZERO_PREFIX) != 0) {
    while (Length + DigitCount < Width) {
      Buffer[Length++] = u'0';
    }
  }
  while (DigitCount > 0 && Length < Width) {
    Buffer[Length++] = Reversed[--DigitCount];
  }
  Buffer[Length] = u'\0';
  return Length;
}
