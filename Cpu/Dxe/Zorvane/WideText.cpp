#include "Cpu/Dxe/Zorvane/WideText.h"

namespace {

constexpr UINT64 DECIMAL_RADIX = 10;
constexpr UINT64 HEX_RADIX = 16;
// A string literal, not an array of its own: the formatter's digits are the same literal, and
// the linker keeps one copy of both.
constexpr const CHAR8* DIGIT_CHARACTERS = "0123456789ABCDEF";

}  // namespace

const CHAR8* CopyAsciiAsWide(CHAR16* Destination, const CHAR8* Source) {
  while ((*Destination++ = static_cast<UINT8>(*Source++)) != u'\0') {
  }
  return Source;
}

UINTN ValueToWideText(CHAR16* Buffer, UINTN Flags, UINT64 Value, UINTN Width) {
  const UINT64 Radix = (Flags & VALUE_TEXT_HEX) != 0 ? HEX_RADIX : DECIMAL_RADIX;

  UINTN DigitCount = 1;
  for (UINT64 Rest = Value; Rest >= Radix; Rest /= Radix) {
    ++DigitCount;
  }
  // Only the leading digits that fit are written.
  for (; DigitCount > Width; --DigitCount) {
    Value /= Radix;
  }
  // Written from the last character back: once the digits run out, Value is 0, and the rest of
  // a zero-prefixed width comes out as '0's.
  const UINTN Length = (Flags & VALUE_TEXT_ZERO_PREFIX) != 0 ? Width : DigitCount;
  Buffer[Length] = u'\0';
  for (UINTN Index = Length; Index > 0; Value /= Radix) {
    Buffer[--Index] = static_cast<UINT8>(DIGIT_CHARACTERS[Value % Radix]);
  }
  return Length;
}
