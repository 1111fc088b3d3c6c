// The debug message formatter. It never writes past the buffer and never reads an argument that
// was not given: a directive whose argument is missing or of another kind prints a marker.
#include "Platform/Debug/DebugFormat.h"

namespace {

constexpr CHAR8 NullStringText[] = "(null)";
constexpr CHAR8 BadArgumentText[] = "<?>";
constexpr CHAR8 HexPrefix[] = "0x";
// The digits of both bases: the decimal ones are the first ten.
constexpr CHAR8 Digits[] = "0123456789ABCDEF";
constexpr UINT64 DecimalBase = 10;
constexpr UINT64 HexBase = 16;
// 2^64 - 1 has 20 decimal digits, and fewer hexadecimal ones.
constexpr UINTN MaximumDigits = 20;

// Appends to a fixed buffer, keeping the last byte for the NUL. Its members stay out of line:
// the image is meant for flash, and one copy of each is enough.
class TextWriter {
 public:
  TextWriter(CHAR8* Buffer, UINTN BufferSize)
      : mBuffer(Buffer), mCapacity(BufferSize == 0 ? 0 : BufferSize - 1) {}

  [[gnu::noinline]] void Put(CHAR8 Character) {
    if (mLength < mCapacity) {
      mBuffer[mLength++] = Character;
    }
  }

  [[gnu::noinline]] void PutString(const CHAR8* String) {
    for (; *String != '\0' && mLength < mCapacity; ++String) {
      mBuffer[mLength++] = *String;
    }
  }

  // The digits of Value in Base, without leading zeros ("0" for zero).
  [[gnu::noinline]] void PutNumber(UINT64 Value, UINT64 Base) {
    CHAR8 Reversed[MaximumDigits];
    UINTN Count = 0;
    do {
      Reversed[Count++] = Digits[Value % Base];
      Value /= Base;
    } while (Value != 0);
    while (Count > 0) {
      Put(Reversed[--Count]);
    }
  }

  void PutUnsigned(UINT64 Value) { PutNumber(Value, DecimalBase); }

  void PutSigned(INT64 Value) {
    if (Value < 0) {
      Put('-');
      // Negated in unsigned arithmetic so that the most negative value keeps its magnitude.
      PutUnsigned(0 - static_cast<UINT64>(Value));
    } else {
      PutUnsigned(static_cast<UINT64>(Value));
    }
  }

  void PutHex(UINT64 Value) {
    PutString(HexPrefix);
    PutNumber(Value, HexBase);
  }

  // The buffer holds at least one byte (FormatDebugText checks), so the NUL always fits.
  UINTN Finish() {
    mBuffer[mLength] = '\0';
    return mLength;
  }

 private:
  CHAR8* mBuffer;
  UINTN mCapacity;
  UINTN mLength = 0;
};

// Hands out the arguments in order.
class ArgumentReader {
 public:
  ArgumentReader(const DebugArgument* Arguments, UINTN Count)
      : mArguments(Arguments), mCount(Arguments == nullptr ? 0 : Count) {}

  [[nodiscard]] const DebugArgument* Next() {
    return mNext < mCount ? &mArguments[mNext++] : nullptr;
  }

 private:
  const DebugArgument* mArguments;
  UINTN mCount;
  UINTN mNext = 0;
};

// A status prints by name; a code without one prints in hexadecimal.
void PutStatus(TextWriter& Writer, EFI_STATUS Status) {
  const CHAR8* Name = EfiStatusName(Status);
  if (Name != nullptr) {
    Writer.PutString(Name);
  } else {
    Writer.PutHex(Status);
  }
}

}  // namespace

UINTN FormatDebugText(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format,
                      const DebugArgument* Arguments, UINTN ArgumentCount) {
  if (Buffer == nullptr || BufferSize == 0) {
    return 0;
  }
  TextWriter Writer(Buffer, BufferSize);
  ArgumentReader Reader(Arguments, ArgumentCount);
  if (Format == nullptr) {
    return Writer.Finish();
  }
  for (const CHAR8* Cursor = Format; *Cursor != '\0'; ++Cursor) {
    if (*Cursor != '%') {
      Writer.Put(*Cursor);
      continue;
    }
    const CHAR8 Directive = *++Cursor;
    if (Directive != 'a' && Directive != 'd' && Directive != 'r') {
      // "%%" prints one percent sign, an unknown directive prints as written, and a lone '%' at
      // the end prints as itself.
      Writer.Put('%');
      if (Directive == '\0') {
        return Writer.Finish();
      }
      if (Directive != '%') {
        Writer.Put(Directive);
      }
      continue;
    }
    // "%a" takes a string argument, "%d" and "%r" an integer one.
    const DebugArgument* Argument = Reader.Next();
    const bool WantsString = Directive == 'a';
    if (Argument == nullptr ||
        (Argument->ArgumentKind == DebugArgument::Kind::String) != WantsString) {
      Writer.PutString(BadArgumentText);
    } else if (WantsString) {
      Writer.PutString(Argument->StringValue != nullptr ? Argument->StringValue : NullStringText);
    } else if (Directive == 'r') {
      // A signed argument is taken by its bit pattern, as the status word it was converted from.
      PutStatus(Writer, Argument->UnsignedValue);
    } else if (Argument->ArgumentKind == DebugArgument::Kind::Signed) {
      Writer.PutSigned(Argument->SignedValue);
    } else {
      Writer.PutUnsigned(Argument->UnsignedValue);
    }
  }
  return Writer.Finish();
}
