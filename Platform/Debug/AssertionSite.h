// Where an assertion stands and what it reports, as one 32-bit constant: its file's number in the
// list of asserting files, the kind of report, its text's number in the list of assertion texts
// and its line. A site then costs a call with one 32-bit immediate instead of the addresses of
// its file name and its text and its line, and each name and text is kept once for the whole
// image, packed with the other texts of the reports (ReportTexts.h). The report is the same text
// either way: the numbers are turned back into the file's name and the text when an assertion
// fails.
//
// A file missing from the list still reports its own name: its assertions pass the name, the
// line and the text as before (Debug.h picks the form at compile time). A text missing from its
// list travels with the call. Either only costs bytes.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// The files whose assertions stay in the image (in the others every condition folds away at
// compile time), each followed by its NUL.
inline constexpr CHAR8 ASSERTION_FILE_NAMES[] =
    "BootServicesTable.cpp\0"
    "HiiFormPackageUpdate.cpp\0"
    "HiiFormUpdate.cpp\0"
    "HiiLanguage.cpp\0"
    "HiiOpCodeBuffer.cpp\0"
    "HiiServices.cpp\0"
    "HiiString.cpp\0"
    "HobList.cpp\0"
    "LlcSizeProbe.cpp\0"
    "Pool.cpp\0"
    "ProcessorCollector.cpp\0"
    "ProcessorPage.cpp\0"
    "TscTimer.cpp";

// The texts of the assertions that stay in the image in those files: an assertion's expression,
// or the pointer's name of a not-null assertion, each followed by its NUL.
inline constexpr CHAR8 ASSERTION_TEXTS[] =
    "gImageHandle\0"
    "gST\0"
    "gBS\0"
    "gRT\0"
    "form package over 16 MB\0"
    "HiiHandle\0"
    "StartOpCodeHandle\0"
    "EndOpCodeHandle\0"
    "OpCodeHandle\0"
    "Buffer\0"
    "String\0"
    "mHobList\0"
    "IioUds\0"
    "PlatformInfo\0"
    "DataSize > PLATFORM_INFO_LLC_BUS_OFFSET\0"
    "!(((INTN)(RETURN_STATUS)(Status)) < 0)\0"
    "!EFI_ERROR (Status)\0"
    "page not registered\0"
    "TscFrequency\0"
    "ACPI timer not counting";

// What a failed assertion reports: its text; "<text> != ((void *) 0)"; or the status's name as
// a message and then "!EFI_ERROR (Status)".
enum class AssertionKind : UINT32 { Text = 0, NotNull = 1, Status = 2 };

// The site's fields, from the lowest bit: the line (a line beyond takes the named form), the
// number of its text in ASSERTION_TEXTS (0: the text is passed with the call), the kind, the
// number of its file in ASSERTION_FILE_NAMES. Files are numbered from 1, so no site is 0.
constexpr UINT32 ASSERTION_SITE_LINE_BITS = 16;
constexpr UINT32 ASSERTION_SITE_TEXT_SHIFT = ASSERTION_SITE_LINE_BITS;
constexpr UINT32 ASSERTION_SITE_TEXT_BITS = 7;
constexpr UINT32 ASSERTION_SITE_KIND_SHIFT = ASSERTION_SITE_TEXT_SHIFT + ASSERTION_SITE_TEXT_BITS;
constexpr UINT32 ASSERTION_SITE_KIND_BITS = 2;
constexpr UINT32 ASSERTION_SITE_FILE_SHIFT = ASSERTION_SITE_KIND_SHIFT + ASSERTION_SITE_KIND_BITS;
constexpr UINT32 ASSERTION_SITE_LINE_MASK = (1u << ASSERTION_SITE_LINE_BITS) - 1;
constexpr UINT32 ASSERTION_SITE_TEXT_MASK = (1u << ASSERTION_SITE_TEXT_BITS) - 1;
constexpr UINT32 ASSERTION_SITE_KIND_MASK = (1u << ASSERTION_SITE_KIND_BITS) - 1;

// The entries of a list of NUL-separated texts; its last one ends with the array's own NUL.
template <UINTN ListSize>
[[nodiscard]] constexpr UINT32 EntryCount(const CHAR8 (&List)[ListSize]) {
  UINT32 Count = 0;
  for (const CHAR8 Character : List) {
    Count += Character == '\0' ? 1 : 0;
  }
  return Count;
}

static_assert(EntryCount(ASSERTION_FILE_NAMES) < (1u << (32 - ASSERTION_SITE_FILE_SHIFT)),
              "every file's number fits the site");
static_assert(EntryCount(ASSERTION_TEXTS) <= ASSERTION_SITE_TEXT_MASK,
              "every text's number fits the site");

// The number (from 1) of Entry in a list of NUL-separated texts, or 0 when it is not there (or
// null or empty).
template <UINTN ListSize>
[[nodiscard]] constexpr UINT32 NumberInList(const CHAR8 (&List)[ListSize], const CHAR8* Entry) {
  if (Entry == nullptr || *Entry == '\0') {
    return 0;
  }
  UINT32 Number = 1;
  for (UINTN Start = 0; Start < ListSize; ++Number) {
    UINTN Length = 0;
    while (List[Start + Length] != '\0') {
      ++Length;
    }
    UINTN Index = 0;
    while (Index < Length && Entry[Index] == List[Start + Index]) {
      ++Index;
    }
    if (Index == Length && Entry[Index] == '\0') {
      return Number;
    }
    Start += Length + 1;
  }
  return 0;
}

// The site of FileName's line LineNumber, without kind and text, or 0 when the file is not listed
// or the line does not fit.
[[nodiscard]] constexpr UINT32 AssertionSiteOf(const CHAR8* FileName, UINTN LineNumber) {
  const UINT32 Number = NumberInList(ASSERTION_FILE_NAMES, FileName);
  if (Number == 0 || LineNumber > ASSERTION_SITE_LINE_MASK) {
    return 0;
  }
  return (Number << ASSERTION_SITE_FILE_SHIFT) | static_cast<UINT32>(LineNumber);
}

// Site with its kind of report and the number of its text (0 when the text is passed along).
[[nodiscard]] constexpr UINT32 AssertionSiteWith(UINT32 Site, AssertionKind Kind,
                                                 UINT32 TextNumber) {
  return Site | (static_cast<UINT32>(Kind) << ASSERTION_SITE_KIND_SHIFT) |
         (TextNumber << ASSERTION_SITE_TEXT_SHIFT);
}

[[nodiscard]] constexpr UINTN AssertionSiteLine(UINT32 Site) {
  return Site & ASSERTION_SITE_LINE_MASK;
}

[[nodiscard]] constexpr UINT32 AssertionSiteFileNumber(UINT32 Site) {
  return Site >> ASSERTION_SITE_FILE_SHIFT;
}

[[nodiscard]] constexpr UINT32 AssertionSiteTextNumber(UINT32 Site) {
  return (Site >> ASSERTION_SITE_TEXT_SHIFT) & ASSERTION_SITE_TEXT_MASK;
}

[[nodiscard]] constexpr AssertionKind AssertionSiteKind(UINT32 Site) {
  return static_cast<AssertionKind>((Site >> ASSERTION_SITE_KIND_SHIFT) & ASSERTION_SITE_KIND_MASK);
}

// Whether Site is of Kind (not Text): each of those kinds is one bit of the field, so the test
// is one bit's.
[[nodiscard]] constexpr bool AssertionSiteIs(UINT32 Site, AssertionKind Kind) {
  return (Site & (static_cast<UINT32>(Kind) << ASSERTION_SITE_KIND_SHIFT)) != 0;
}
static_assert((static_cast<UINT32>(AssertionKind::NotNull) &
               static_cast<UINT32>(AssertionKind::Status)) == 0,
              "the kinds tested by their bit share none");
