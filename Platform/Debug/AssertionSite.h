// Where an assertion stands and what it reports, as one 32-bit constant: its file's number in the
// list of asserting files, the kind of report, its text's number in the list of assertion texts
// and its line. A site then costs a call with one 32-bit immediate instead of the addresses of
// its file name and its text and its line, and each name and text is kept once for the whole
// image. The report is the same text either way: the numbers are turned back into the file's
// name and the text when an assertion fails.
//
// A file missing from the list still reports its own name: its assertions pass the name, the
// line and the text as before (Debug.h picks the form at compile time). A text missing from its
// list travels with the call. Either only costs bytes.
#pragma once

#include "Platform/ImageData.h"
#include "Platform/Uefi/UefiBaseTypes.h"

// The files whose assertions stay in the image (in the others every condition folds away at
// compile time), each followed by its NUL.
ZORVANE_NATURALLY_ALIGNED inline constexpr CHAR8 ASSERTION_FILE_NAMES[] =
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
// or the pointer's name of a not-null assertion, each followed by its NUL. A text that ends
// another is found there ("OpCodeHandle" in "EndOpCodeHandle").
ZORVANE_NATURALLY_ALIGNED inline constexpr CHAR8 ASSERTION_TEXTS[] =
    "gImageHandle\0"
    "gST\0"
    "gBS\0"
    "gRT\0"
    "form package over 16 MB\0"
    "HiiHandle\0"
    "StartOpCodeHandle\0"
    "EndOpCodeHandle\0"
    "Buffer\0"
    "String\0"
    "mHobList\0"
    "IioUds\0"
    "PlatformInfo\0"
    "DataSize > PLATFORM_INFO_LLC_BUS_OFFSET\0"
    "!(((INTN)(RETURN_STATUS)(Status)) < 0)\0"
    "page not registered\0"
    "TscFrequency\0"
    "ACPI timer not counting";

// What a failed assertion reports: its text; "<text> != ((void *) 0)"; or the status's name as
// a message and then "!EFI_ERROR (Status)".
enum class AssertionKind : UINT32 { Text = 0, NotNull = 1, Status = 2 };

// The site's fields, from the lowest bit: the line (a file of this tree is far shorter; a line
// beyond takes the named form), the offset of its text in ASSERTION_TEXTS plus one (0: the text
// is passed with the call), the kind, the offset of its file's name in ASSERTION_FILE_NAMES.
// Lines start at 1, so no site is 0.
constexpr UINT32 ASSERTION_SITE_LINE_BITS = 11;
constexpr UINT32 ASSERTION_SITE_TEXT_SHIFT = ASSERTION_SITE_LINE_BITS;
constexpr UINT32 ASSERTION_SITE_TEXT_BITS = 10;
constexpr UINT32 ASSERTION_SITE_KIND_SHIFT = ASSERTION_SITE_TEXT_SHIFT + ASSERTION_SITE_TEXT_BITS;
constexpr UINT32 ASSERTION_SITE_KIND_BITS = 2;
constexpr UINT32 ASSERTION_SITE_FILE_SHIFT = ASSERTION_SITE_KIND_SHIFT + ASSERTION_SITE_KIND_BITS;
constexpr UINT32 ASSERTION_SITE_LINE_MASK = (1u << ASSERTION_SITE_LINE_BITS) - 1;
constexpr UINT32 ASSERTION_SITE_TEXT_MASK = (1u << ASSERTION_SITE_TEXT_BITS) - 1;
constexpr UINT32 ASSERTION_SITE_KIND_MASK = (1u << ASSERTION_SITE_KIND_BITS) - 1;

static_assert(sizeof(ASSERTION_FILE_NAMES) <= (1u << (32 - ASSERTION_SITE_FILE_SHIFT)),
              "every file name's offset fits the site");
static_assert(sizeof(ASSERTION_TEXTS) < ASSERTION_SITE_TEXT_MASK,
              "every text's offset fits the site");

// The offset plus one of Entry in a list of NUL-terminated texts, or 0 when it is not there (or
// empty). An entry may also be found as the tail of a longer one, so a text that ends another is
// not listed twice.
template <UINTN ListSize>
[[nodiscard]] constexpr UINT32 PlaceInList(const CHAR8 (&List)[ListSize], const CHAR8* Entry) {
  if (Entry == nullptr || *Entry == '\0') {
    return 0;
  }
  UINTN Length = 0;
  while (Entry[Length] != '\0') {
    ++Length;
  }
  for (UINTN Start = 0; Start + Length < ListSize; ++Start) {
    UINTN Index = 0;
    while (Index < Length && Entry[Index] == List[Start + Index]) {
      ++Index;
    }
    if (Index == Length && List[Start + Length] == '\0') {
      return static_cast<UINT32>(Start + 1);
    }
  }
  return 0;
}

// The site of FileName's line LineNumber, without kind and text, or 0 when the file is not listed
// or the line does not fit.
[[nodiscard]] constexpr UINT32 AssertionSiteOf(const CHAR8* FileName, UINTN LineNumber) {
  const UINT32 Place = PlaceInList(ASSERTION_FILE_NAMES, FileName);
  if (Place == 0 || LineNumber == 0 || LineNumber > ASSERTION_SITE_LINE_MASK) {
    return 0;
  }
  return ((Place - 1) << ASSERTION_SITE_FILE_SHIFT) | static_cast<UINT32>(LineNumber);
}

// Site with its kind of report and the place of its text (PlaceInList; 0 when the text is passed
// along).
[[nodiscard]] constexpr UINT32 AssertionSiteWith(UINT32 Site, AssertionKind Kind,
                                                 UINT32 TextPlace) {
  return Site | (static_cast<UINT32>(Kind) << ASSERTION_SITE_KIND_SHIFT) |
         (TextPlace << ASSERTION_SITE_TEXT_SHIFT);
}

[[nodiscard]] constexpr UINTN AssertionSiteLine(UINT32 Site) {
  return Site & ASSERTION_SITE_LINE_MASK;
}

[[nodiscard]] constexpr UINT32 AssertionSiteTextPlace(UINT32 Site) {
  return (Site >> ASSERTION_SITE_TEXT_SHIFT) & ASSERTION_SITE_TEXT_MASK;
}

[[nodiscard]] constexpr AssertionKind AssertionSiteKind(UINT32 Site) {
  return static_cast<AssertionKind>((Site >> ASSERTION_SITE_KIND_SHIFT) & ASSERTION_SITE_KIND_MASK);
}

// The file name and the text of a site.
[[nodiscard]] constexpr const CHAR8* AssertionSiteFileName(UINT32 Site) {
  return ASSERTION_FILE_NAMES + (Site >> ASSERTION_SITE_FILE_SHIFT);
}

[[nodiscard]] constexpr const CHAR8* AssertionSiteText(UINT32 Site) {
  return ASSERTION_TEXTS + AssertionSiteTextPlace(Site) - 1;
}
