// The page in the three formats `zorvane simulate` prints: text (the title, a rule as wide as
// the widest line, then one line per statement), lines (one line per statement, nothing else)
// and json (the page object: title, total, one object per processor block with the values its
// lines show, and the count of statements without a string). Lines end with '\n'; the caller
// turns them into what its console or file wants. Freestanding, no allocation.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

namespace zorvane::page {

enum class PageFormat : UINT8 { kText, kLines, kJson };

// A statement's prompt in the chosen language.
struct PageLine {
  EFI_STRING_ID Id;    // 0: the statement has no string
  const CHAR16* Text;  // null: Id names no string in the language
};

struct PageContent {
  PageLine Title;
  const PageLine* Lines;  // every statement, in form order
  UINTN LineCount;
};

// Where formatted text goes, a piece at a time.
struct PageOutput {
  void (*Write)(void* Context, const CHAR16* Text, UINTN Length);
  void* Context;
};

void WritePage(const PageContent& Page, PageFormat Format, const PageOutput& Output);

// How a prompt shows: its text, nothing for no string, "<missing string N>" when missing.
void WriteDisplayText(const PageLine& Line, const PageOutput& Output);

// UTF-8 of Length UCS-2 characters (a surrogate pair as one code point, a lone surrogate as
// U+FFFD) into Out, which has room for 3 bytes a character; returns the bytes written.
[[nodiscard]] UINTN EncodeUtf8(const CHAR16* Text, UINTN Length, UINT8* Out);

// A PageOutput that turns the pieces into UTF-8 (also a surrogate pair that two pieces split)
// and hands the bytes on a buffer at a time. Call Finish after the last piece.
class Utf8Writer {
 public:
  static constexpr UINTN kBufferSize = 4096;
  using FlushFunction = void (*)(void* Context, const UINT8* Bytes, UINTN Length);

  constexpr Utf8Writer(FlushFunction Flush, void* Context) : Flush_(Flush), Context_(Context) {}
  // Starts over, empty, handing the bytes to Flush with Context.
  void Restart(FlushFunction Flush, void* Context);
  [[nodiscard]] PageOutput Output() { return PageOutput{Write, this}; }
  void Finish();

 private:
  static void Write(void* Context, const CHAR16* Text, UINTN Length);
  void Add(CHAR16 Character);
  void Encode(const CHAR16* Text, UINTN Length);
  void Drain();

  FlushFunction Flush_;
  void* Context_;
  CHAR16 Pending_ = 0;  // a high surrogate waiting for its pair
  UINTN Used_ = 0;
  UINT8 Buffer_[kBufferSize] = {};
};

}  // namespace zorvane::page
