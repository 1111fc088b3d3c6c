// Where an assertion stands, as one 32-bit constant: its file's number in the list below and its
// line. A site then costs a 32-bit immediate instead of the address of its file name and its
// line, and each file name is kept once for the whole image. The report is the same text
// either way: the number is turned back into the file's name when an assertion fails.
//
// A file missing from the list still reports its own name: its assertions pass the name and
// the line as before (Debug.h picks the form at compile time), they only cost more bytes.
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
    "PortIo.cpp\0"
    "ProcessorCollector.cpp\0"
    "ProcessorPage.cpp\0"
    "TscTimer.cpp";

constexpr UINT32 ASSERTION_SITE_LINE_BITS = 24;
constexpr UINT32 ASSERTION_SITE_LINE_MASK = (1u << ASSERTION_SITE_LINE_BITS) - 1;

// The site of FileName's line LineNumber, or 0 when the file is not listed or the line does not
// fit. Files are numbered from 1, so that no site is 0.
[[nodiscard]] constexpr UINT32 AssertionSiteOf(const CHAR8* FileName, UINTN LineNumber) {
  if (LineNumber > ASSERTION_SITE_LINE_MASK) {
    return 0;
  }
  UINT32 Number = 1;
  for (UINTN Start = 0; Start < sizeof(ASSERTION_FILE_NAMES); ++Number) {
    UINTN Length = 0;
    while (ASSERTION_FILE_NAMES[Start + Length] != '\0') {
      ++Length;
    }
    UINTN Index = 0;
    while (Index < Length && FileName[Index] == ASSERTION_FILE_NAMES[Start + Index]) {
      ++Index;
    }
    if (Index == Length && FileName[Index] == '\0') {
      return (Number << ASSERTION_SITE_LINE_BITS) | static_cast<UINT32>(LineNumber);
    }
    Start += Length + 1;
  }
  return 0;
}

// The file name and the line of a site AssertionSiteOf made.
[[nodiscard]] const CHAR8* AssertionSiteFileName(UINT32 Site);

[[nodiscard]] constexpr UINTN AssertionSiteLine(UINT32 Site) {
  return Site & ASSERTION_SITE_LINE_MASK;
}
