// The out-of-line steps of the debug message formatter (DebugFormat.h). They never write past
// the writer's buffer: every character goes through Put, which drops what does not fit.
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

// The digits of Value in Base, without leading zeros ("0" for zero): the higher digits first,
// by recursion, so no scratch buffer is needed (at most 20 levels, for 2^64 - 1 in decimal).
[[gnu::noinline]] void PutNumber(DebugTextWriter& Writer, UINT64 Value, UINT64 Base) {
  const CHAR8 Lowest = DIGITS[Value % Base];
  const UINT64 Higher = Value / Base;
  if (Higher != 0) {
    PutNumber(Writer, Higher, Base);
  }
  Writer.Put(Lowest);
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

void PutDebugDecimal(DebugTextWriter& Writer, UINT64 Value) {
  PutNumber(Writer, Value, DECIMAL_BASE);
}

void PutDebugSignedDecimal(DebugTextWriter& Writer, INT64 Value) {
  UINT64 Magnitude = static_cast<UINT64>(Value);
  if (Value < 0) {
    Writer.Put('-');
    // Negated in unsigned arithmetic so that the most negative value keeps its magnitude.
    Magnitude = 0 - Magnitude;
  }
  PutNumber(Writer, Magnitude, DECIMAL_BASE);
}

void PutDebugStatus(DebugTextWriter& Writer, UINT64 Status) {
  const UINTN Before = Writer.Length;
  PutEfiStatusName(Writer, Status);
  // Nothing put: a code without a name, or a full buffer, which drops the hexadecimal form too.
  if (Writer.Length == Before) {
    Writer.PutString(HEX_PREFIX);
    PutNumber(Writer, Status, HEX_BASE);
  }
}

void PutDebugArgumentMarker(DebugTextWriter& Writer) { Writer.PutString(BAD_ARGUMENT_TEXT); }
