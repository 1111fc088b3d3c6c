// The debug message formatter. It never writes past the buffer and never reads an argument that
// was not given: a directive whose argument is missing or of another kind prints a marker.
#include "Platform/Debug/DebugFormat.h"

namespace {

constexpr CHAR8 NullStringText[] = "(null)";
constexpr CHAR8 BadArgumentText[] = "<?>";
constexpr CHAR8 HexPrefix[] = "0x";
constexpr CHAR8 HexDigits[] = "0123456789ABCDEF";
constexpr UINT64 DecimalBase = 10;
constexpr unsigned HexDigitBits = 4;
constexpr UINT64 HexDigitMask = 0xF;
// 2^64 - 1 has 20 decimal digits.
constexpr UINTN MaximumDecimalDigits = 20;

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

  [[gnu::noinline]] void PutUnsigned(UINT64 Value) {
    CHAR8 Digits[MaximumDecimalDigits];
    UINTN Count = 0;
    do {
      Digits[Count++] = static_cast<CHAR8>('0' + Value % DecimalBase);
      Value /= DecimalBase;
    } while (Value != 0);
    while (Count > 0) {
      Put(Digits[--Count]);
    }
  }

  void PutSigned(INT64 Value) {
    if (Value < 0) {
      Put('-');
      // Negated in unsigned arithmetic so that the most negative value keeps its magnitude.
      PutUnsigned(0 - static_cast<UINT64>(Value));
    } else {
      PutUnsigned(static_cast<UINT64>(Value));
    }
  }

  [[gnu::noinline]] void PutHex(UINT64 Value) {
    PutString(HexPrefix);
    unsigned Shift = 64;
    while (Shift > HexDigitBits && ((Value >> (Shift - HexDigitBits)) & HexDigitMask) == 0) {
      Shift -= HexDigitBits;
    }
    while (Shift > 0) {
      Shift -= HexDigitBits;
      Put(HexDigits[(Value >> Shift) & HexDigitMask]);
    }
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

[[nodiscard]] bool IsInteger(const DebugArgument* Argument) {
  return Argument != nullptr && Argument->ArgumentKind != DebugArgument::Kind::String;
}

void PutString(TextWriter& Writer, const DebugArgument* Argument) {
  if (Argument == nullptr || Argument->ArgumentKind != DebugArgument::Kind::String) {
    Writer.PutString(BadArgumentText);
  } else {
    Writer.PutString(Argument->StringValue != nullptr ? Argument->StringValue : NullStringText);
  }
}

void PutDecimal(TextWriter& Writer, const DebugArgument* Argument) {
  if (!IsInteger(Argument)) {
    Writer.PutString(BadArgumentText);
  } else if (Argument->ArgumentKind == DebugArgument::Kind::Signed) {
    Writer.PutSigned(Argument->SignedValue);
  } else {
    Writer.PutUnsigned(Argument->UnsignedValue);
  }
}

void PutStatus(TextWriter& Writer, const DebugArgument* Argument) {
  if (!IsInteger(Argument)) {
    Writer.PutString(BadArgumentText);
    return;
  }
  // A signed argument is taken by its bit pattern, as the status word it was converted from.
  const EFI_STATUS Status = Argument->UnsignedValue;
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
    const CHAR8 Directive = Cursor[1];
    switch (Directive) {
      case 'a':
        PutString(Writer, Reader.Next());
        break;
      case 'd':
        PutDecimal(Writer, Reader.Next());
        break;
      case 'r':
        PutStatus(Writer, Reader.Next());
        break;
      case '%':
        Writer.Put('%');
        break;
      case '\0':
        // A lone '%' at the end prints as itself.
        Writer.Put('%');
        return Writer.Finish();
      default:
        // An unknown directive prints as written.
        Writer.Put('%');
        Writer.Put(Directive);
        break;
    }
    ++Cursor;
  }
  return Writer.Finish();
}
