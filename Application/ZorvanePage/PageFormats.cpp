/*
 * Formats a page of prompts as text, plain lines or JSON, and converts such output to UTF-8.
 * WritePage picks the format, and what it prints passes through the Put helpers to the PageOutput
 * callback in small pieces, so nothing can be changed once written. For JSON, WriteJson cuts the
 * lines after the first into blocks of eight, ReadBlock parses a block by its labels, and
 * PutProcessor prints the values beside the raw lines. A Utf8Writer can stand behind the
 * PageOutput: it joins split surrogate pairs, fills a buffer and needs Finish to deliver the last
 * bytes.
 */
#include "Application/ZorvanePage/PageFormats.h"

namespace zorvane::page {
namespace {

// The page: the total line, then a block of eight lines for every processor (the driver's
// display order: name, CPUID, stepping, microcode, platform ID, two frequencies, LLC).
constexpr UINTN kLinesPerProcessor = 8;
// The largest value, 18446744073709551615, has 20 digits, so PutDecimal's buffer cannot run out.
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

// Drops empty pieces, so the callback is not called with a Length of 0. The other Put helpers end
// here.
void Put(const PageOutput& Output, const CHAR16* Text, UINTN Length) {
  if (Length != 0) {
    Output.Write(Output.Context, Text, Length);
  }
}

void Put(const PageOutput& Output, const CHAR16* Text) { Put(Output, Text, WideLength(Text)); }

void PutCharacter(const PageOutput& Output, CHAR16 Character) { Put(Output, &Character, 1); }

// Fills the buffer from its end, since division yields the last digit first: 305 lands in places
// 19, 18 and 17, and the piece starts at 17 with length 3. The do-while makes 0 print as "0".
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
    // The 17 counts the fixed characters of the marker; each decimal digit of the id adds one, so
    // id 12 gives 19. Must match what WriteDisplayText prints.
    for (UINTN Id = Line.Id; Id != 0; Id /= 10) {
      ++Width;
    }
    return Width;
  }
  UINTN Width = 0;
  for (UINTN Index = 0; Line.Text[Index] != 0; ++Index) {
    // Only a low surrogate right after a high one adds nothing; a lone surrogate still counts as
    // one.
    Width += !(IsLowSurrogate(Line.Text[Index]) && Index > 0 &&
               IsHighSurrogate(Line.Text[Index - 1]));
  }
  return Width;
}

// ---- json -----------------------------------------------------------------------------------

// The labels the driver writes at the front of a processor block's lines, in block order.
enum BlockLine : UINTN { kCpu, kCpuid, kStepping, kMicrocode, kPlatformId, kCoreMhz, kActualMhz, kLlc };
// Indexed by BlockLine, so both lists must keep the same order. "CPU" has no colon or blank behind
// it: a line "CPU12" gives the value "12".
constexpr const CHAR16* kBlockLabels[kLinesPerProcessor] = {
    u"CPU",         u"CPUID: ",           u"Stepping: ",           u"MicroCodeRev: ",
    u"PlatformID: ", u"CpuCoreFreq (MHz): ", u"ActualCpuFreq (MHz): ", u"LLC Size (MB): "};

// A line's value: the text after its label, without the blanks a left-justified value is padded
// with. Absent when the line does not start with the label.
struct LineValue {
  const CHAR16* Text = nullptr;  // null: absent
  UINTN Length = 0;
};

// The value points into the line's own text and is valid only as long as that is. A line holding
// just the label, or the label and blanks, gives a non-null Text with Length 0, which ReadBlock
// tells apart from an absent line.
LineValue ValueAfter(const PageLine& Line, const CHAR16* Label) {
  if (Line.Id == 0 || Line.Text == nullptr) {
    return {};
  }
  UINTN Index = 0;
  for (; Label[Index] != 0; ++Index) {
    if (Line.Text[Index] != Label[Index]) {
      return {};
    }
  }
  LineValue Value{Line.Text + Index, WideLength(Line.Text + Index)};
  while (Value.Length != 0 && Value.Text[Value.Length - 1] == u' ') {
    --Value.Length;
  }
  return Value;
}

bool IsHexDigit(CHAR16 C) {
  return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f');
}

// Exactly Digits hex digits, as the driver writes the field.
bool IsHex(const LineValue& Value, UINTN Digits) {
  if (Value.Text == nullptr || Value.Length != Digits) {
    return false;
  }
  for (UINTN Index = 0; Index < Digits; ++Index) {
    if (!IsHexDigit(Value.Text[Index])) {
      return false;
    }
  }
  return true;
}

// Expects a value that IsHex accepted, at most 16 digits, or the result is meaningless. Setting
// bit 0x20 folds capitals to lower case: 'B' (0x42) becomes 'b' (0x62) and yields 11.
UINT64 HexValue(const LineValue& Value) {
  UINT64 Result = 0;
  for (UINTN Index = 0; Index < Value.Length; ++Index) {
    const CHAR16 C = Value.Text[Index];
    Result = Result * 16 + (C <= u'9' ? C - u'0' : (C | 0x20) - u'a' + 10);
  }
  return Result;
}

// Digits only, of a value that fits 64 bits.
bool ParseDecimal(const CHAR16* Text, UINTN Length, UINT64* Value) {
  if (Text == nullptr || Length == 0) {
    return false;
  }
  UINT64 Result = 0;
  for (UINTN Index = 0; Index < Length; ++Index) {
    const CHAR16 C = Text[Index];
    if (C < u'0' || C > u'9') {
      return false;
    }
    const UINT64 Digit = C - u'0';
    // Checks before multiplying, because the product itself could wrap. With Result at
    // 1844674407370955161 a digit 5 still fits and gives the 64-bit maximum, while for a 6 the
    // limit drops to 1844674407370955160 and the value is refused. On failure *Value stays
    // untouched.
    if (Result > (~0ULL - Digit) / 10) {
      return false;
    }
    Result = Result * 10 + Digit;
  }
  *Value = Result;
  return true;
}

// An absent line has a null Text and an empty value a zero Length; both count as no number.
bool ParseDecimal(const LineValue& Value, UINT64* Result) {
  return ParseDecimal(Value.Text, Value.Length, Result);
}

// "2.5": whole megabytes, a point, one digit of tenths.
bool ParseMegabytes(const LineValue& Value, UINT64* Whole, UINT64* Tenth) {
  constexpr UINT64 kLargestWhole = 1ULL << 20;
  // The length test comes first so that the subtractions cannot wrap. "12.5" has its point at
  // index 2 and gives 12 and 5; "2.50" fails, as the place before its last digit holds a 5. Whole
  // may already be set when a later test fails, so only the returned flag tells whether the
  // numbers count.
  return Value.Text != nullptr && Value.Length >= 3 && Value.Text[Value.Length - 2] == u'.' &&
         ParseDecimal(Value.Text, Value.Length - 2, Whole) && *Whole <= kLargestWhole &&
         ParseDecimal(Value.Text + Value.Length - 1, 1, Tenth);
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
  // No escaping is needed here: WriteDisplayText prints nothing for id 0, giving "", or the
  // missing-string marker, which holds only letters, digits, blanks and angle brackets.
  PutCharacter(Output, u'"');
  WriteDisplayText(Line, Output);
  PutCharacter(Output, u'"');
}

// Starts a new line itself, so callers write commas before calling it. Two blanks per level; level
// 0 gives the bare newline.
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

// Value is ignored when Present is false, so callers may pass a number computed from defaults.
void PutNumberOrNull(const PageOutput& Output, bool Present, UINT64 Value) {
  if (Present) {
    PutDecimal(Output, Value);
  } else {
    Put(Output, u"null");
  }
}

void PutValueOrNull(const PageOutput& Output, bool Present, const LineValue& Value) {
  if (Present) {
    PutJsonString(Output, Value.Text, Value.Length);
  } else {
    Put(Output, u"null");
  }
}

// The values one processor block's lines show, each line read after the label of its place in
// the block (absent where a line is missing or does not read as its format).
struct ProcessorValues {
  // Views into the page's text, not copies; the flags below tell which of them passed their format
  // check.
  LineValue Lines[kLinesPerProcessor];
  UINT64 Cpu = 0;
  // False only when all eight lines are there and hold nothing behind their labels.
  bool Ran = true;
  bool HasCpuid = false;
  // 0 when HasCpuid is false, which keeps the family and model arithmetic defined.
  UINT64 Signature = 0;
  bool HasStepping = false;
  bool HasMicrocode = false;
  bool HasPlatformId = false;
  bool HasCoreMhz = false;
  UINT64 CoreMhz = 0;
  bool HasActualMhz = false;
  UINT64 ActualMhz = 0;
  bool HasLlc = false;
  UINT64 LlcWhole = 0;
  UINT64 LlcTenth = 0;
};

// Reads up to Count lines, at most eight, by position rather than by searching for labels. A short
// last block leaves its remaining entries absent; since an absent line is not a bare label, such a
// block counts as having run.
ProcessorValues ReadBlock(const PageLine* Lines, UINTN Count, UINTN Place) {
  ProcessorValues Values;
  bool LabelsAlone = true;
  for (UINTN Index = 0; Index < kLinesPerProcessor; ++Index) {
    if (Index < Count) {
      Values.Lines[Index] = ValueAfter(Lines[Index], kBlockLabels[Index]);
    }
    LabelsAlone = LabelsAlone && Values.Lines[Index].Text != nullptr &&
                  Values.Lines[Index].Length == 0;
  }
  // A processor that did not run its collector keeps the bare labels the driver wrote for it;
  // a block's number is the one on its "CPU" line, else its place (blocks are in processor
  // order).
  Values.Ran = !LabelsAlone;
  if (!ParseDecimal(Values.Lines[kCpu], &Values.Cpu)) {
    Values.Cpu = Place;
  }
  // The digit counts are exact: a shorter or longer field is treated as absent and shows as null
  // in the JSON.
  Values.HasCpuid = IsHex(Values.Lines[kCpuid], 8);
  Values.Signature = Values.HasCpuid ? HexValue(Values.Lines[kCpuid]) : 0;
  Values.HasStepping = IsHex(Values.Lines[kStepping], 1);
  Values.HasMicrocode = IsHex(Values.Lines[kMicrocode], 8);
  Values.HasPlatformId = IsHex(Values.Lines[kPlatformId], 16);
  Values.HasCoreMhz = ParseDecimal(Values.Lines[kCoreMhz], &Values.CoreMhz);
  Values.HasActualMhz = ParseDecimal(Values.Lines[kActualMhz], &Values.ActualMhz);
  Values.HasLlc = ParseMegabytes(Values.Lines[kLlc], &Values.LlcWhole, &Values.LlcTenth);
  return Values;
}

// Family and model from the signature (CPUID leaf 1 EAX; Intel SDM volume 2A, CPUID, "Version
// Information"): the extended family adds when the base family is 0xF, the extended model
// (shifted by 4) when the base family is 6 or 0xF.
UINT64 DisplayFamily(UINT64 Signature) {
  const UINT64 Family = (Signature >> 8) & 0xF;
  return Family == 0xF ? Family + ((Signature >> 20) & 0xFF) : Family;
}

// For 0x000906EA the base model is 0xE and the extended model 9, so the result is 0x9E, or 158.
// For other base families than 6 and 0xF the extended bits are left out.
UINT64 DisplayModel(UINT64 Signature) {
  const UINT64 Family = (Signature >> 8) & 0xF;
  const UINT64 Model = (Signature >> 4) & 0xF;
  return Family == 0x6 || Family == 0xF ? Model + (((Signature >> 16) & 0xF) << 4) : Model;
}

// Prints one element of the "cpus" array. Each key appears in each object, with null where a value
// is absent, so readers can rely on a fixed shape. Braces sit at level 2, keys at level 3 and the
// raw lines at level 4.
void PutProcessor(const PageOutput& Output, const PageLine* Lines, UINTN Count, UINTN Place) {
  constexpr UINTN kDepth = 3;
  const ProcessorValues Values = ReadBlock(Lines, Count, Place);
  PutIndent(Output, kDepth - 1);
  PutCharacter(Output, u'{');
  PutKey(Output, kDepth, u"cpu", true);
  PutDecimal(Output, Values.Cpu);
  PutKey(Output, kDepth, u"ran", false);
  Put(Output, Values.Ran ? u"true" : u"false");
  PutKey(Output, kDepth, u"cpuid", false);
  PutValueOrNull(Output, Values.HasCpuid, Values.Lines[kCpuid]);
  PutKey(Output, kDepth, u"family", false);
  PutNumberOrNull(Output, Values.HasCpuid, DisplayFamily(Values.Signature));
  PutKey(Output, kDepth, u"model", false);
  PutNumberOrNull(Output, Values.HasCpuid, DisplayModel(Values.Signature));
  PutKey(Output, kDepth, u"stepping", false);
  // HexValue does not check its input, so it runs only on a stepping that passed IsHex.
  PutNumberOrNull(Output, Values.HasStepping,
                  Values.HasStepping ? HexValue(Values.Lines[kStepping]) : 0);
  PutKey(Output, kDepth, u"microcode", false);
  PutValueOrNull(Output, Values.HasMicrocode, Values.Lines[kMicrocode]);
  PutKey(Output, kDepth, u"platform_id", false);
  PutValueOrNull(Output, Values.HasPlatformId, Values.Lines[kPlatformId]);
  PutKey(Output, kDepth, u"core_mhz", false);
  PutNumberOrNull(Output, Values.HasCoreMhz, Values.CoreMhz);
  PutKey(Output, kDepth, u"actual_mhz", false);
  PutNumberOrNull(Output, Values.HasActualMhz, Values.ActualMhz);
  PutKey(Output, kDepth, u"llc_mb", false);
  if (Values.HasLlc) {
    // Whole and tenth are printed apart with a point between, which forms a JSON number such as
    // 2.5 without floating point.
    PutDecimal(Output, Values.LlcWhole);
    PutCharacter(Output, u'.');
    PutDecimal(Output, Values.LlcTenth);
  } else {
    Put(Output, u"null");
  }
  PutKey(Output, kDepth, u"lines", false);
  PutCharacter(Output, u'[');
  // Echoes the lines as displayed, also those whose label or value did not parse, so no text is
  // lost to a null above.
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
  // The count test must come first: an empty page has no Lines[0] to read.
  const bool HasTotal = Page.LineCount > 0 &&
                        ParseDecimal(ValueAfter(Page.Lines[0], u"Total CPU Number: "), &Total);
  PutNumberOrNull(Output, HasTotal, Total);
  PutKey(Output, 1, u"cpus", false);
  PutCharacter(Output, u'[');
  bool FirstBlock = true;
  UINTN Place = 0;
  for (UINTN First = 1; First < Page.LineCount; First += kLinesPerProcessor, ++Place) {
    if (!FirstBlock) {
      PutCharacter(Output, u',');
    }
    FirstBlock = false;
    const UINTN Left = Page.LineCount - First;
    PutProcessor(Output, Page.Lines + First, Left < kLinesPerProcessor ? Left : kLinesPerProcessor,
                 Place);
  }
  // With no blocks the closing bracket follows at once and the array prints as [].
  if (!FirstBlock) {
    PutIndent(Output, 1);
  }
  PutCharacter(Output, u']');
  UINT64 WithoutString = 0;
  for (UINTN Index = 0; Index < Page.LineCount; ++Index) {
    // Counts id 0 only; an id whose text is missing is not included.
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

// Text format needs two passes over the lines: the rule goes out before them, so the widest must
// be known first. The title takes part in the width, and an empty page still gets its title and
// rule.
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
      // From here on the text format is the same as the lines format.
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
    // Checks that a next character exists before looking at it. The pair D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600; the extra step of Index skips its second half.
    if (IsHighSurrogate(Text[Index]) && Index + 1 < Length && IsLowSurrogate(Text[Index + 1])) {
      Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[Index + 1] - 0xDC00);
      ++Index;
    } else if (IsHighSurrogate(Text[Index]) || IsLowSurrogate(Text[Index])) {
      Code = 0xFFFD;
    }
    // The shortest form that holds the code: 0x20AC takes three bytes, E2 82 AC. A pair takes four
    // bytes for two characters, so three bytes per input character always suffice.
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

// Context is the writer itself, as Output() stores it, so the writer must stay at its address
// while that PageOutput is in use.
void Utf8Writer::Write(void* Context, const CHAR16* Text, UINTN Length) {
  auto* Writer = static_cast<Utf8Writer*>(Context);
  for (UINTN Index = 0; Index < Length; ++Index) {
    Writer->Add(Text[Index]);
  }
}

// A high surrogate is held back until the next character shows whether it is half of a pair, even
// across two Write calls.
void Utf8Writer::Add(CHAR16 Character) {
  if (Pending_ != 0) {
    const CHAR16 Pair[] = {Pending_, Character};
    Pending_ = 0;
    if (IsLowSurrogate(Character)) {
      Encode(Pair, 2);
      return;
    }
    // The held surrogate has no partner and is encoded alone, as U+FFFD; the new character then
    // goes through the checks below and may itself be held.
    Encode(Pair, 1);
  }
  if (IsHighSurrogate(Character)) {
    Pending_ = Character;
    return;
  }
  Encode(&Character, 1);
}

// Gets one character or one pair at a time, so four free bytes are enough. Draining before
// encoding means no character is split between two flushes.
void Utf8Writer::Encode(const CHAR16* Text, UINTN Length) {
  constexpr UINTN kLongestCharacter = 4;
  if (Used_ + kLongestCharacter > kBufferSize) {
    Drain();
  }
  Used_ += EncodeUtf8(Text, Length, Buffer_ + Used_);
}

// Buffer_ is refilled from the start afterwards, so the flush function must be done with the bytes
// when it returns. It is not called for an empty buffer.
void Utf8Writer::Drain() {
  if (Used_ != 0) {
    Flush_(Context_, Buffer_, Used_);
  }
  Used_ = 0;
}

// Drops a held surrogate and any bytes not yet flushed; call Finish first to keep them.
void Utf8Writer::Restart(FlushFunction Flush, void* Context) {
  Flush_ = Flush;
  Context_ = Context;
  Pending_ = 0;
  Used_ = 0;
}

// No partner can follow any more, so a held surrogate is encoded alone before the last bytes go
// out. The writer is empty afterwards and can take further text.
void Utf8Writer::Finish() {
  if (Pending_ != 0) {
    const CHAR16 Lone = Pending_;
    Pending_ = 0;
    Encode(&Lone, 1);
  }
  Drain();
}

}  // namespace zorvane::page
