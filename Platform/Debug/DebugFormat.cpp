// The debug message formatter. It never writes past the buffer and never reads an argument that
// was not given: a directive whose argument is missing or of another kind prints a marker. The
// image is meant for flash, so every directive goes through the same few out-of-line steps.
#include "Platform/Debug/DebugFormat.h"

namespace {

constexpr CHAR8 NULL_STRING_TEXT[] = "(null)";
constexpr CHAR8 BAD_ARGUMENT_TEXT[] = "<?>";
constexpr CHAR8 HEX_PREFIX[] = "0x";
// The digits of both bases: the decimal ones are the first ten. A string literal, so that the
// image keeps one copy of it with the same literal of the wide-text helpers.
constexpr const CHAR8* DIGITS = "0123456789ABCDEF";
constexpr UINT64 DECIMAL_BASE = 10;
constexpr UINT64 HEX_BASE = 16;
// 2^64 - 1 has 20 decimal digits, and fewer hexadecimal ones.
constexpr UINTN MAXIMUM_DIGITS = 20;

// The digits of Value in Base, without leading zeros ("0" for zero).
[[gnu::noinline]] void PutNumber(DebugTextWriter& Writer, UINT64 Value, UINT64 Base) {
  CHAR8 Reversed[MAXIMUM_DIGITS];
  UINTN Count = 0;
  do {
    Reversed[Count++] = DIGITS[Value % Base];
    Value /= Base;
  } while (Value != 0);
  while (Count > 0) {
    Writer.Put(Reversed[--Count]);
  }
}

// One "%a", "%d" or "%r" with its argument (null when none is left).
void PutArgument(DebugTextWriter& Writer, CHAR8 Directive, const DebugArgument* Argument) {
  const bool WantsString = Directive == 'a';
  if (Argument == nullptr ||
      (Argument->ArgumentKind == DebugArgument::Kind::String) != WantsString) {
    Writer.PutString(BAD_ARGUMENT_TEXT);
    return;
  }
  if (WantsString) {
    Writer.PutString(Argument->StringValue);
    return;
  }
  UINT64 Value = Argument->UnsignedValue;
  if (Directive == 'r') {
    // A signed argument is taken by its bit pattern, as the status word it was converted from;
    // a code without a name prints in hexadecimal.
    if (!PutEfiStatusName(Writer, Value)) {
      Writer.PutString(HEX_PREFIX);
      PutNumber(Writer, Value, HEX_BASE);
    }
    return;
  }
  if (Argument->ArgumentKind == DebugArgument::Kind::Signed && Argument->SignedValue < 0) {
    Writer.Put('-');
    // Negated in unsigned arithmetic so that the most negative value keeps its magnitude.
    Value = 0 - Value;
  }
  PutNumber(Writer, Value, DECIMAL_BASE);
}

}  // namespace

[[gnu::noinline]] void DebugTextWriter::Put(CHAR8 Character) {
  if (Length < Capacity) {
    Buffer[Length++] = Character;
  }
}

[[gnu::noinline]] DebugTextWriter DebugTextWriterOver(CHAR8* Buffer, UINTN BufferSize) {
  return {Buffer, BufferSize - 1, 0};
}

[[gnu::noinline]] void DebugTextWriter::PutString(const CHAR8* String) {
  if (String == nullptr) {
    String = NULL_STRING_TEXT;
  }
  while (*String != '\0') {
    Put(*String++);
  }
}

UINTN FormatDebugText(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format,
                      const DebugArgument* Arguments, UINTN ArgumentCount) {
  if (Buffer == nullptr || BufferSize == 0) {
    return 0;
  }
  DebugTextWriter Writer = {Buffer, BufferSize - 1, 0};
  if (Arguments == nullptr) {
    ArgumentCount = 0;
  }
  UINTN Next = 0;
  for (const CHAR8* Cursor = Format; Cursor != nullptr && *Cursor != '\0'; ++Cursor) {
    CHAR8 Character = *Cursor;
    if (Character == '%') {
      Character = *++Cursor;
      if (Character == 'a' || Character == 'd' || Character == 'r') {
        PutArgument(Writer, Character, Next < ArgumentCount ? &Arguments[Next++] : nullptr);
        continue;
      }
      // "%%" prints one percent sign, an unknown directive prints as written, and a lone '%' at
      // the end prints as itself.
      Writer.Put('%');
      if (Character == '\0') {
        break;
      }
      if (Character == '%') {
        continue;
      }
    }
    Writer.Put(Character);
  }
  Buffer[Writer.Length] = '\0';
  return Writer.Length;
}
