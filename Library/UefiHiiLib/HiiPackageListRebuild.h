// A new package list built from a checked export in one pass: every string package rewritten with
// the same string change, every form package offered the same section update. The caller hands the
// result to the HII database in one UpdatePackageList, so the database sees one update however many
// strings and statements it carries.
#pragma once

#include "Library/UefiHiiLib/HiiLib.h"
#include "Library/UefiHiiLib/HiiPackageListExport.h"

// The change applied to every string package (UpdateStringPackage).
struct StringPackagesChange {
  EFI_STRING_ID ReplacedId = 0;             // with ReplacementText
  const CHAR16* ReplacementText = nullptr;  // null: no string replaced
  const UINT8* AppendedBlocks = nullptr;    // whole string blocks, in front of every END
  UINTN AppendedSize = 0;
};

// The section update offered to every form package (UpdateFormPackage).
struct FormSectionChange {
  const EFI_GUID* FormSetGuid = nullptr;  // null: any form set
  EFI_FORM_ID FormId = 0;
  OpCodeHandle StartOpCodeHandle = nullptr;
  OpCodeHandle EndOpCodeHandle = nullptr;  // null: insert behind the start label
};

struct RebuiltPackageList {
  UINT8* Bytes = nullptr;  // pool block, the caller's to release with PoolRelease
  UINT32 Length = 0;       // also stored in the list header
  UINTN FormPackagesRewritten = 0;
};

// Copies every package of Export in its order into a new pool block: string packages with Strings
// applied, form packages with Form applied where they hold the section (unchanged where they do
// not), every other package as it is. Nothing is handed to the HII database.
//
// EFI_SUCCESS: Rebuilt holds the list (possibly with no form package rewritten).
// EFI_INVALID_PARAMETER: a start or end handle without its anchor, a malformed string package,
//   or a form package whose opcodes do not tile it.
// EFI_UNSUPPORTED: a string package in which the replaced id cannot be replaced.
// EFI_BAD_BUFFER_SIZE: a package would outgrow 24 bits or the list 32 bits.
// EFI_OUT_OF_RESOURCES: no memory for the new list.
// On any error nothing is held.
[[nodiscard]] EFI_STATUS RebuildPackageList(const ExportedPackageList& Export,
                                            const StringPackagesChange& Strings,
                                            const FormSectionChange& Form,
                                            RebuiltPackageList* Rebuilt);
