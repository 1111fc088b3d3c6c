#include "Application/ZorvanePage/PageFormats.h"

namespace zorvane::page {
namespace {

// The page: the total line, then a block of eight lines for every processor (the driver's
// display order: name, CPUID, stepping, microcode, platform ID, two frequencies, LLC).
constexpr UINTN kLinesPerProcessor = 8;
constexpr UINTN kDigitsOfUint64 = 20;

constexpr bool IsHighSurrogate(CHAR16 C) { return C >= 0xD800 && C <= 0xDBFF; }
constexpr bool IsLowSurrogate(CHAR16 C) { return C >= 0xDC00 && C <= 0xDFFF; }

UINTN WideLength(const CHAR16* Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    ++Length;
  }
  return Length;
}

void Put(const PageOutput& Output, const CHAR16* Text, UINTN Length) {
  if (Length != 0) {
    Output.Write(Output.Context, Text, Length);
  }
}

void Put(const PageOutput& Output, const CHAR16* Text) { Put(Output, Text, WideLength(Text)); }

void PutCharacter(const PageOutput& Output, CHAR16 Character) { Put(Output, &Character, 1); }

void PutDecimal(const PageOutput& Output, UINT64 Value) {
  CHAR16 Digits[kDigitsOfUint64];
  UINTN Position = kDigitsOfUint64;
  do {
    Digits[--Position] = static_cast<CHAR16>(u'0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  Put(Output, Digits + Position, kDigitsOfUint64 - Position);
}

// Characters as a display counts them: a surrogate pair is one.
UINTN DisplayWidth(const PageLine& Line) {
  if (Line.Id == 0) {
    return 0;
  }
  if (Line.Text == nullptr) {
    // "<missing string N>"
    UINTN Width = 17;
    for (UINTN Id = Line.Id; Id != 0; Id /= 10) {
      ++Width;
    }
    return Width;
  }
  UINTN Width = 0;
  for (UINTN Index = 0; Line.Text[Index] != 0; ++Index) {
    Width += !(IsLowSurrogate(Line.Text[Index]) && Index > 0 &&
               IsHighSurrogate(Line.Text[Index - 1]));
  }
  return Width;
}

// ---- json -----------------------------------------------------------------------------------

// Text that starts with Prefix: what follows it, else null.
const CHAR16* After(const CHAR16* Text, const CHAR16* Prefix) {
  if (Text == nullptr) {
    return nullptr;
  }
  UINTN Index = 0;
  for (; Prefix[Index] != 0; ++Index) {
    if (Text[Index] != Prefix[Index]) {
      return nullptr;
    }
  }
  return Text + Index;
}

bool DigitValue(CHAR16 C, UINT32 Base, UINT32* Value) {
  if (C >= u'0' && C <= u'9') {
    *Value = C - u'0';
  } else if (Base == 16 && C >= u'A' && C <= u'F') {
    *Value = C - u'A' + 10;
  } else if (Base == 16 && C >= u'a' && C <= u'f') {
    *Value = C - u'a' + 10;
  } else {
    return false;
  }
  return true;
}

// The whole of Text as a number of up to MaximumDigits digits; false when it is not one.
bool ParseNumber(const CHAR16* Text, UINT32 Base, UINTN MaximumDigits, UINT64* Value) {
  if (Text == nullptr || Text[0] == 0) {
    return false;
  }
  UINT64 Result = 0;
  UINTN Index = 0;
  for (; Text[Index] != 0; ++Index) {
    UINT32 Digit = 0;
    if (Index == MaximumDigits || !DigitValue(Text[Index], Base, &Digit)) {
      return false;
    }
    Result = Result * Base + Digit;
  }
  *Value = Result;
  return true;
}

// Digits, a point, digits: a decimal fraction as the LLC line shows it.
bool IsDecimalFraction(const CHAR16* Text) {
  if (Text == nullptr) {
    return false;
  }
  UINTN Index = 0;
  UINTN Before = 0;
  UINTN AfterPoint = 0;
  for (; Text[Index] >= u'0' && Text[Index] <= u'9'; ++Index) {
    ++Before;
  }
  if (Text[Index] != u'.') {
    return false;
  }
  for (++Index; Text[Index] >= u'0' && Text[Index] <= u'9'; ++Index) {
    ++AfterPoint;
  }
  return Text[Index] == 0 && Before != 0 && AfterPoint != 0;
}

void PutJsonString(const PageOutput& Output, const CHAR16* Text, UINTN Length) {
  constexpr CHAR16 kHex[] = u"0123456789abcdef";
  PutCharacter(Output, u'"');
  for (UINTN Index = 0; Index < Length; ++Index) {
    const CHAR16 C = Text[Index];
    switch (C) {
      case u'"': Put(Output, u"\\\""); break;
      case u'\\': Put(Output, u"\\\\"); break;
      case u'\b': Put(Output, u"\\b"); break;
      case u'\f': Put(Output, u"\\f"); break;
      case u'\n': Put(Output, u"\\n"); break;
      case u'\r': Put(Output, u"\\r"); break;
      case u'\t': Put(Output, u"\\t"); break;
      default:
        if (C < 0x20) {
          const CHAR16 Escape[] = {u'\\', u'u', u'0', u'0', kHex[C >> 4], kHex[C & 0xF]};
          Put(Output, Escape, 6);
        } else {
          PutCharacter(Output, C);
        }
    }
  }
  PutCharacter(Output, u'"');
}

// The display text of a line as a JSON string.
void PutJsonDisplayText(const PageOutput& Output, const PageLine& Line) {
  if (Line.Id != 0 && Line.Text != nullptr) {
    PutJsonString(Output, Line.Text, WideLength(Line.Text));
    return;
  }
  PutCharacter(Output, u'"');
  WriteDisplayText(Line, Output);
  PutCharacter(Output, u'"');
}

void PutIndent(const PageOutput& Output, UINTN Levels) {
  PutCharacter(Output, u'\n');
  for (UINTN Level = 0; Level < Levels; ++Level) {
    Put(Output, u"  ");
  }
}

// `"key": ` at the given depth, after a comma unless it is the object's first member.
void PutKey(const PageOutput& Output, UINTN Levels, const CHAR16* Key, bool First) {
  if (!First) {
    PutCharacter(Output, u',');
  }
  PutIndent(Output, Levels);
  PutJsonString(Output, Key, WideLength(Key));
  Put(Output, u": ");
}

void PutNumberOrNull(const PageOutput& Output, bool Present, UINT64 Value) {
  if (Present) {
    PutDecimal(Output, Value);
  } else {
    Put(Output, u"null");
  }
}

void PutStringOrNull(const PageOutput& Output, const CHAR16* Text) {
  if (Text != nullptr) {
    PutJsonString(Output, Text, WideLength(Text));
  } else {
    Put(Output, u"null");
  }
}

// The values one processor block's lines show (null where a line is missing or unparsable).
struct ProcessorValues {
  bool HasCpu = false;
  UINT64 Cpu = 0;
  const CHAR16* Cpuid = nullptr;
  UINT64 Signature = 0;
  bool HasStepping = false;
  UINT64 Stepping = 0;
  const CHAR16* Microcode = nullptr;
  const CHAR16* PlatformId = nullptr;
  bool HasCoreMhz = false;
  UINT64 CoreMhz = 0;
  bool HasActualMhz = false;
  UINT64 ActualMhz = 0;
  const CHAR16* LlcMb = nullptr;
};

const CHAR16* HexField(const CHAR16* Value, UINTN MaximumDigits) {
  UINT64 Ignored = 0;
  return ParseNumber(Value, 16, MaximumDigits, &Ignored) ? Value : nullptr;
}

ProcessorValues ReadBlock(const PageLine* Lines, UINTN Count) {
  ProcessorValues Values;
  for (UINTN Index = 0; Index < Count; ++Index) {
    const CHAR16* Text = Lines[Index].Id != 0 ? Lines[Index].Text : nullptr;
    if (const CHAR16* Value = After(Text, u"CPUID: ")) {
      Values.Cpuid = ParseNumber(Value, 16, 8, &Values.Signature) ? Value : nullptr;
    } else if (const CHAR16* Value = After(Text, u"Stepping: ")) {
      Values.HasStepping = ParseNumber(Value, 16, 8, &Values.Stepping);
    } else if (const CHAR16* Value = After(Text, u"MicroCodeRev: ")) {
      Values.Microcode = HexField(Value, 8);
    } else if (const CHAR16* Value = After(Text, u"PlatformID: ")) {
      Values.PlatformId = HexField(Value, 16);
    } else if (const CHAR16* Value = After(Text, u"CpuCoreFreq (MHz): ")) {
      Values.HasCoreMhz = ParseNumber(Value, 10, 10, &Values.CoreMhz);
    } else if (const CHAR16* Value = After(Text, u"ActualCpuFreq (MHz): ")) {
      Values.HasActualMhz = ParseNumber(Value, 10, 10, &Values.ActualMhz);
    } else if (const CHAR16* Value = After(Text, u"LLC Size (MB): ")) {
      Values.LlcMb = IsDecimalFraction(Value) ? Value : nullptr;
    } else if (const CHAR16* Value = After(Text, u"CPU")) {
      Values.HasCpu = ParseNumber(Value, 10, 10, &Values.Cpu);
    }
  }
  return Values;
}

// Family and model from the signature (CPUID leaf 1 EAX; Intel SDM volume 2A, CPUID, "Version
// Information"): the extended family adds when the base family is 0xF, the extended model
// (shifted by 4) when the base family is 6 or 0xF.
UINT64 DisplayFamily(UINT64 Signature) {
  const UINT64 Family = (Signature >> 8) & 0xF;
  return Family == 0xF ? Family + ((Signature >> 20) & 0xFF) : Family;
}

UINT64 DisplayModel(UINT64 Signature) {
  const UINT64 Family = (Signature >> 8) & 0xF;
  const UINT64 Model = (Signature >> 4) & 0xF;
  return Family == 0x6 || Family == 0xF ? Model + (((Signature >> 16) & 0xF) << 4) : Model;
}

void PutProcessor(const PageOutput& Output, const PageLine* Lines, UINTN Count) {
  constexpr UINTN kDepth = 3;
  const ProcessorValues Values = ReadBlock(Lines, Count);
  PutIndent(Output, kDepth - 1);
  PutCharacter(Output, u'{');
  PutKey(Output, kDepth, u"cpu", true);
  PutNumberOrNull(Output, Values.HasCpu, Values.Cpu);
  // A processor that never ran keeps the bare prefixes the driver wrote for it.
  PutKey(Output, kDepth, u"ran", false);
  Put(Output, Values.HasCpu ? u"true" : u"false");
  PutKey(Output, kDepth, u"cpuid", false);
  PutStringOrNull(Output, Values.Cpuid);
  PutKey(Output, kDepth, u"family", false);
  PutNumberOrNull(Output, Values.Cpuid != nullptr, DisplayFamily(Values.Signature));
  PutKey(Output, kDepth, u"model", false);
  PutNumberOrNull(Output, Values.Cpuid != nullptr, DisplayModel(Values.Signature));
  PutKey(Output, kDepth, u"stepping", false);
  PutNumberOrNull(Output, Values.HasStepping, Values.Stepping);
  PutKey(Output, kDepth, u"microcode", false);
  PutStringOrNull(Output, Values.Microcode);
  PutKey(Output, kDepth, u"platform_id", false);
  PutStringOrNull(Output, Values.PlatformId);
  PutKey(Output, kDepth, u"core_mhz", false);
  PutNumberOrNull(Output, Values.HasCoreMhz, Values.CoreMhz);
  PutKey(Output, kDepth, u"actual_mhz", false);
  PutNumberOrNull(Output, Values.HasActualMhz, Values.ActualMhz);
  PutKey(Output, kDepth, u"llc_mb", false);
  if (Values.LlcMb != nullptr) {
    Put(Output, Values.LlcMb);
  } else {
    Put(Output, u"null");
  }
  PutKey(Output, kDepth, u"lines", false);
  PutCharacter(Output, u'[');
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (Index != 0) {
      PutCharacter(Output, u',');
    }
    PutIndent(Output, kDepth + 1);
    PutJsonDisplayText(Output, Lines[Index]);
  }
  PutIndent(Output, kDepth);
  PutCharacter(Output, u']');
  PutIndent(Output, kDepth - 1);
  PutCharacter(Output, u'}');
}

void WriteJson(const PageContent& Page, const PageOutput& Output) {
  PutCharacter(Output, u'{');
  PutKey(Output, 1, u"title", true);
  PutJsonDisplayText(Output, Page.Title);
  PutKey(Output, 1, u"total", false);
  UINT64 Total = 0;
  const bool HasTotal =
      Page.LineCount > 0 && Page.Lines[0].Id != 0 &&
      ParseNumber(After(Page.Lines[0].Text, u"Total CPU Number: "), 10, 10, &Total);
  PutNumberOrNull(Output, HasTotal, Total);
  PutKey(Output, 1, u"cpus", false);
  PutCharacter(Output, u'[');
  bool FirstBlock = true;
  for (UINTN First = 1; First < Page.LineCount; First += kLinesPerProcessor) {
    if (!FirstBlock) {
      PutCharacter(Output, u',');
    }
    FirstBlock = false;
    const UINTN Left = Page.LineCount - First;
    PutProcessor(Output, Page.Lines + First, Left < kLinesPerProcessor ? Left : kLinesPerProcessor);
  }
  if (!FirstBlock) {
    PutIndent(Output, 1);
  }
  PutCharacter(Output, u']');
  UINT64 WithoutString = 0;
  for (UINTN Index = 0; Index < Page.LineCount; ++Index) {
    WithoutString += Page.Lines[Index].Id == 0;
  }
  PutKey(Output, 1, u"statements_without_string", false);
  PutDecimal(Output, WithoutString);
  PutIndent(Output, 0);
  Put(Output, u"}\n");
}

}  // namespace

void WriteDisplayText(const PageLine& Line, const PageOutput& Output) {
  if (Line.Id == 0) {
    return;
  }
  if (Line.Text != nullptr) {
    Put(Output, Line.Text);
    return;
  }
  Put(Output, u"<missing string ");
  PutDecimal(Output, Line.Id);
  PutCharacter(Output, u'>');
}

void WritePage(const PageContent& Page, PageFormat Format, const PageOutput& Output) {
  switch (Format) {
    case PageFormat::kText: {
      UINTN Width = DisplayWidth(Page.Title);
      for (UINTN Index = 0; Index < Page.LineCount; ++Index) {
        const UINTN LineWidth = DisplayWidth(Page.Lines[Index]);
        Width = LineWidth > Width ? LineWidth : Width;
      }
      WriteDisplayText(Page.Title, Output);
      PutCharacter(Output, u'\n');
      for (UINTN Column = 0; Column < Width; ++Column) {
        PutCharacter(Output, u'-');
      }
      PutCharacter(Output, u'\n');
      [[fallthrough]];
    }
    case PageFormat::kLines:
      for (UINTN Index = 0; Index < Page.LineCount; ++Index) {
        WriteDisplayText(Page.Lines[Index], Output);
        PutCharacter(Output, u'\n');
      }
      return;
    case PageFormat::kJson:
      WriteJson(Page, Output);
      return;
  }
}

UINTN EncodeUtf8(const CHAR16* Text, UINTN Length, UINT8* Out) {
  UINTN Used = 0;
  for (UINTN Index = 0; Index < Length; ++Index) {
    UINT32 Code = Text[Index];
    if (IsHighSurrogate(Text[Index]) && Index + 1 < Length && IsLowSurrogate(Text[Index + 1])) {
      Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[Index + 1] - 0xDC00);
      ++Index;
    } else if (IsHighSurrogate(Text[Index]) || IsLowSurrogate(Text[Index])) {
      Code = 0xFFFD;
    }
    if (Code < 0x80) {
      Out[Used++] = static_cast<UINT8>(Code);
    } else if (Code < 0x800) {
      Out[Used++] = static_cast<UINT8>(0xC0 | (Code >> 6));
      Out[Used++] = static_cast<UINT8>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Out[Used++] = static_cast<UINT8>(0xE0 | (Code >> 12));
      Out[Used++] = static_cast<UINT8>(0x80 | ((Code >> 6) & 0x3F));
      Out[Used++] = static_cast<UINT8>(0x80 | (Code & 0x3F));
    } else {
      Out[Used++] = static_cast<UINT8>(0xF0 | (Code >> 18));
      Out[Used++] = static_cast<UINT8>(0x80 | ((Code >> 12) & 0x3F));
      Out[Used++] = static_cast<UINT8>(0x80 | ((Code >> 6) & 0x3F));
      Out[Used++] = static_cast<UINT8>(0x80 | (Code & 0x3F));
    }
  }
  return Used;
}

}  // namespace zorvane::page
