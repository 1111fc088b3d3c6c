// Wide-string helpers for the processor lines: ASCII text widened into one, and a 64-bit value as
// text.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// ValueToWideText flags.
constexpr UINTN VALUE_TEXT_LEFT_JUSTIFY = 0x01;  // adds nothing: no blanks on either side
constexpr UINTN VALUE_TEXT_ZERO_PREFIX = 0x20;   // '0' characters up to the width
constexpr UINTN VALUE_TEXT_HEX = 0x80;           // upper-case hexadecimal instead of decimal

// Most digits a 64-bit value can have (decimal); a buffer of this + 1 holds any width used.
constexpr UINTN VALUE_TEXT_MAX_DIGITS = 20;

// No helper here checks the destination's capacity: every line built by the collection pass
// fits in its 100-byte row, and strings never overlap.

// Copies the ASCII Source, each character widened, with its NUL to Destination, and returns what
// follows Source's NUL (the next string of a NUL-separated list).
const CHAR8* CopyAsciiAsWide(CHAR16* Destination, const CHAR8* Source);

// Writes Value as NUL-terminated text into Buffer, which must hold Width + 1 characters.
// Digits are most significant first; with VALUE_TEXT_ZERO_PREFIX, '0's fill up to Width. The text
// never exceeds Width: when the digits do not fit, only the leading ones are written. The value
// is always taken as unsigned (nothing this driver writes is negative). Returns the number of
// characters written, the NUL not counted.
UINTN ValueToWideText(CHAR16* Buffer, UINTN Flags, UINT64 Value, UINTN Width);
