// Reading the string blocks of a string package (UEFI 2.10, section 33.3.6.2) without changing
// them: which string ids the package holds, where its END block stands, and where the block of one
// wanted id lies. Used to add strings to an exported package list the way the HII database would,
// with the ids it would assign.
#pragma once

#include "Library/UefiHiiLib/HiiPackageListExport.h"

// The highest string id (EFI_STRING_ID is 16 bits; 0 names no string).
constexpr UINT32 HII_HIGHEST_STRING_ID = 0xFFFF;

struct StringPackageLayout {
  UINT32 Length = 0;     // the package's 24-bit length
  UINT32 EndOffset = 0;  // package offset of the END block, the package's last byte
  UINT32 HighestId = 0;  // the highest id the blocks define or skip (0: none)
  // The block that holds the wanted id. WantedSize is 0 when the id lies beyond HighestId. A block
  // of several strings (STRINGS_*) or a SKIP holding the id is named all the same; only a block of
  // type EFI_HII_SIBT_STRING_UCS2 can have its text replaced.
  UINT8 WantedBlockType = EFI_HII_SIBT_END;
  UINT32 WantedOffset = 0;
  UINT32 WantedSize = 0;
};

// Walks the blocks of the string package at Package, whose header must lie in readable memory and
// whose 24-bit length must cover readable memory. Every block type of the format is stepped over by
// its size and counted by the ids it takes (EXT1/EXT2/EXT4 take none).
//
// EFI_SUCCESS: Layout describes the package.
// EFI_INVALID_PARAMETER: not a string package, a header field outside the package, a block that
//   runs past the package, a string without its NUL, ids beyond HII_HIGHEST_STRING_ID, an
//   unknown block type, no END block, or bytes behind the END block.
[[nodiscard]] EFI_STATUS ScanStringPackage(const UINT8* Package, EFI_STRING_ID WantedId,
                                           StringPackageLayout* Layout);

// What the string packages of one exported list hold, together.
struct StringPackagesSummary {
  // The highest id any string package holds; the database's next is one above.
  UINT32 HighestId = 0;
  // The largest length any string package has without its wanted block.
  UINT32 LargestLengthWithoutWanted = 0;
  // There is a string package, and every one holds the wanted id in a block of type
  // EFI_HII_SIBT_STRING_UCS2.
  bool WantedReplaceableEverywhere = true;
};

// Scans every string package of the checked export (ExportPackageListCopy). EFI_SUCCESS, or
// EFI_INVALID_PARAMETER when a string package is malformed (see above).
[[nodiscard]] EFI_STATUS ScanStringPackages(const ExportedPackageList& Export,
                                            EFI_STRING_ID WantedId, StringPackagesSummary* Summary);
