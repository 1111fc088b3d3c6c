// Formatting of debug messages: "%a" an ASCII string, "%d" a decimal number, "%r" the name of an
// EFI_STATUS (a code without a name prints in hexadecimal), "%%" a percent sign.
//
// A format is a constant of the message (every format is a literal): it is split into its text
// runs and its directives when the message is compiled, so a message costs the calls of its own
// pieces and the bytes of its runs, and the image holds no interpreter of formats. The pieces
// are put by the few out-of-line steps below.
//
// Arguments: an integer or enumeration for "%d" (signed types print with their sign, unsigned
// ones as unsigned) and "%r" (taken by its bit pattern, as the status word it was converted
// from), an ASCII string for "%a" (a null one prints "(null)"), or a text that puts itself
// (DebugPutText); any other type does not compile. A directive without an argument of its kind
// prints "<?>" and uses up the argument it had. An unknown directive prints as written, and a
// lone '%' at the end prints as itself.
#pragma once

#include "Platform/ImageData.h"
#include "Platform/Uefi/UefiBaseTypes.h"
#include "Platform/Uefi/UefiStatus.h"

// Appends to a fixed buffer, keeping the last byte for the NUL.
struct DebugTextWriter {
  CHAR8* Buffer;
  UINTN Capacity;  // characters before the NUL
  UINTN Length;

  void Put(CHAR8 Character);
  void PutString(const CHAR8* String);  // a null String puts "(null)", as "%a" prints it
};

// An empty writer into Buffer of BufferSize bytes (at least 1). Out of line: made inline with a
// constant size, the capacity and the length become a 16-byte vector constant of the image.
[[nodiscard]] DebugTextWriter DebugTextWriterOver(CHAR8* Buffer, UINTN BufferSize);

// The steps of the directives.
void PutDebugDecimal(DebugTextWriter& Writer, UINT64 Value);
void PutDebugSignedDecimal(DebugTextWriter& Writer, INT64 Value);
void PutDebugStatus(DebugTextWriter& Writer, UINT64 Status);
void PutDebugArgumentMarker(DebugTextWriter& Writer);

// Puts the name "%r" prints for Status, or nothing for a code without a name.
void PutEfiStatusName(DebugTextWriter& Writer, EFI_STATUS Status);

// A format as a template argument: DebugPrint<"text %d\n">, or nullptr for a missing format.
template <UINTN Size>
struct DebugFormatText {
  CHAR8 Text[Size] = {};
  bool Given = false;

  constexpr DebugFormatText(const CHAR8 (&Format)[Size]) : Given(true) {
    for (UINTN Index = 0; Index < Size; ++Index) {
      Text[Index] = Format[Index];
    }
  }
  constexpr DebugFormatText(decltype(nullptr)) {}
};
DebugFormatText(decltype(nullptr)) -> DebugFormatText<1>;

// Every argument as INT64, UINT64, a string or a text that puts itself. An enumeration travels as
// its underlying integer, and a smaller integer as the int or unsigned it is promoted to.
[[nodiscard]] constexpr INT64 DebugValue(int Value) { return Value; }
[[nodiscard]] constexpr INT64 DebugValue(long Value) { return Value; }
[[nodiscard]] constexpr INT64 DebugValue(long long Value) { return Value; }
[[nodiscard]] constexpr UINT64 DebugValue(unsigned int Value) { return Value; }
[[nodiscard]] constexpr UINT64 DebugValue(unsigned long Value) { return Value; }
[[nodiscard]] constexpr UINT64 DebugValue(unsigned long long Value) { return Value; }
[[nodiscard]] constexpr const CHAR8* DebugValue(const CHAR8* Value) { return Value; }
[[nodiscard]] constexpr const CHAR8* DebugValue(decltype(nullptr)) { return nullptr; }
template <typename Enumeration>
  requires(__is_enum(Enumeration))
[[nodiscard]] constexpr auto DebugValue(Enumeration Value) {
  return DebugValue(static_cast<__underlying_type(Enumeration)>(Value));
}

// A text that puts itself, for "%a": one kept packed, say, which no buffer needs to hold first.
template <typename Text>
concept DebugPutText = requires(const Text& Value, DebugTextWriter& Writer) { Value.Put(Writer); };

template <DebugPutText Text>
[[nodiscard]] constexpr const Text& DebugValue(const Text& Value) {
  return Value;
}

namespace DebugFormatting {

template <typename First, typename Second>
constexpr bool SAME_TYPE = false;
template <typename Type>
constexpr bool SAME_TYPE<Type, Type> = true;

enum class PieceKind : UINT8 { End, Text, String, Decimal, Status };

// A piece of a format: a run of text up to the next directive, or one directive. Next is the
// offset of the piece after it.
struct Piece {
  PieceKind Kind;
  UINTN Next;
};

[[nodiscard]] constexpr PieceKind DirectiveKind(CHAR8 Character) {
  switch (Character) {
    case 'a':
      return PieceKind::String;
    case 'd':
      return PieceKind::Decimal;
    case 'r':
      return PieceKind::Status;
    default:
      return PieceKind::Text;
  }
}

// Calls Put with every character the run of text at Offset prints, and returns the offset after
// it: "%%" prints one percent sign, an unknown directive prints as written, a lone '%' at the end
// as itself.
template <UINTN Size, typename Sink>
constexpr UINTN ForEachRunCharacter(const DebugFormatText<Size>& Format, UINTN Offset, Sink Put) {
  while (Format.Text[Offset] != '\0') {
    const CHAR8 Character = Format.Text[Offset];
    if (Character != '%') {
      Put(Character);
      ++Offset;
      continue;
    }
    const CHAR8 Directive = Format.Text[Offset + 1];
    if (DirectiveKind(Directive) != PieceKind::Text) {
      break;
    }
    Put('%');
    if (Directive == '\0') {
      return Offset + 1;
    }
    if (Directive != '%') {
      Put(Directive);
    }
    Offset += 2;
  }
  return Offset;
}

template <UINTN Size>
[[nodiscard]] constexpr Piece PieceAt(const DebugFormatText<Size>& Format, UINTN Offset) {
  if (Format.Text[Offset] == '\0') {
    return {PieceKind::End, Offset};
  }
  const PieceKind Directive =
      Format.Text[Offset] == '%' ? DirectiveKind(Format.Text[Offset + 1]) : PieceKind::Text;
  if (Directive != PieceKind::Text) {
    return {Directive, Offset + 2};
  }
  return {PieceKind::Text, ForEachRunCharacter(Format, Offset, [](CHAR8) {})};
}

template <UINTN Size>
[[nodiscard]] constexpr UINTN RunLength(const DebugFormatText<Size>& Format, UINTN Offset) {
  UINTN Length = 0;
  ForEachRunCharacter(Format, Offset, [&](CHAR8) { ++Length; });
  return Length;
}

template <UINTN Size>
struct RunText {
  CHAR8 Text[Size] = {};
};

template <auto Format, UINTN Offset>
[[nodiscard]] constexpr auto MakeRunText() {
  RunText<RunLength(Format, Offset) + 1> Run;
  UINTN Length = 0;
  ForEachRunCharacter(Format, Offset, [&](CHAR8 Character) { Run.Text[Length++] = Character; });
  return Run;
}

// The text a run prints, with its NUL, stored once for every message with the same format.
template <auto Format, UINTN Offset>
ZORVANE_NATURALLY_ALIGNED inline constexpr auto RUN_TEXT = MakeRunText<Format, Offset>();

template <auto Format, UINTN Offset>
[[gnu::always_inline]] inline void PutRun(DebugTextWriter& Writer) {
  if constexpr (RunLength(Format, Offset) == 1) {
    Writer.Put(RUN_TEXT<Format, Offset>.Text[0]);
  } else {
    Writer.PutString(RUN_TEXT<Format, Offset>.Text);
  }
}

// One directive with its argument (already one of DebugValue's types).
template <PieceKind Kind, typename Value>
[[gnu::always_inline]] inline void PutArgument(DebugTextWriter& Writer, Value Argument) {
  constexpr bool IsString = SAME_TYPE<Value, const CHAR8*> || DebugPutText<Value>;
  if constexpr (Kind == PieceKind::String && DebugPutText<Value>) {
    Argument.Put(Writer);
  } else if constexpr (Kind == PieceKind::String && IsString) {
    Writer.PutString(Argument);
  } else if constexpr (Kind == PieceKind::String || IsString) {
    PutDebugArgumentMarker(Writer);
  } else if constexpr (Kind == PieceKind::Status) {
    PutDebugStatus(Writer, static_cast<UINT64>(Argument));
  } else if constexpr (SAME_TYPE<Value, INT64>) {
    PutDebugSignedDecimal(Writer, Argument);
  } else {
    PutDebugDecimal(Writer, Argument);
  }
}

template <auto Format, UINTN Offset, typename... Values>
[[gnu::always_inline]] inline void PutPieces(DebugTextWriter& Writer, Values... Arguments);

template <auto Format, Piece Directive, typename First, typename... Rest>
[[gnu::always_inline]] inline void PutDirective(DebugTextWriter& Writer, First Argument,
                                                Rest... Others) {
  PutArgument<Directive.Kind>(Writer, DebugValue(Argument));
  PutPieces<Format, Directive.Next>(Writer, Others...);
}

template <auto Format, UINTN Offset, typename... Values>
[[gnu::always_inline]] inline void PutPieces(DebugTextWriter& Writer, Values... Arguments) {
  constexpr Piece Next = PieceAt(Format, Offset);
  if constexpr (Next.Kind == PieceKind::Text) {
    PutRun<Format, Offset>(Writer);
    PutPieces<Format, Next.Next>(Writer, Arguments...);
  } else if constexpr (Next.Kind != PieceKind::End) {
    if constexpr (sizeof...(Values) == 0) {
      PutDebugArgumentMarker(Writer);
      PutPieces<Format, Next.Next>(Writer);
    } else {
      PutDirective<Format, Next>(Writer, Arguments...);
    }
  } else {
    // Arguments beyond the format's directives are not printed.
    ((void)Arguments, ...);
  }
}

}  // namespace DebugFormatting

// Puts Format with its arguments.
template <DebugFormatText Format, typename... Values>
[[gnu::always_inline]] inline void PutDebugFormat(DebugTextWriter& Writer, Values... Arguments) {
  DebugFormatting::PutPieces<Format, 0>(Writer, Arguments...);
}

// Writes at most BufferSize - 1 characters and a NUL into Buffer (nothing when BufferSize is 0),
// dropping what does not fit, and returns the number of characters written before the NUL. A
// missing format writes an empty text.
template <DebugFormatText Format, typename... Values>
[[gnu::always_inline]] inline UINTN FormatDebugText(CHAR8* Buffer, UINTN BufferSize,
                                                    Values... Arguments) {
  if (Buffer == nullptr || BufferSize == 0) {
    return 0;
  }
  DebugTextWriter Writer = DebugTextWriterOver(Buffer, BufferSize);
  PutDebugFormat<Format>(Writer, Arguments...);
  Buffer[Writer.Length] = '\0';
  return Writer.Length;
}
