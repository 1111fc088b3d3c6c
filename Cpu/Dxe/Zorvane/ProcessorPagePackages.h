// The processor information page as the image carries it: the form package and the en-US and
// fr-FR string packages, each blob a UINT32 length that counts itself, then the packages. The
// form set holds one form with the total line and an empty section between two labels, which
// page population fills at run time.
#pragma once

#include "Cpu/Dxe/Zorvane/Include/ZorvanePageIdentity.h"
#include "Platform/Uefi/UefiBaseTypes.h"

// String ids of the stored strings that page population uses.
constexpr EFI_STRING_ID STRING_ID_TOTAL_LINE = 6;  // stored empty; becomes the total line
constexpr EFI_STRING_ID STRING_ID_EMPTY = 7;       // Help and TextTwo of every processor line

constexpr UINTN PROCESSOR_FORM_BLOB_LENGTH = 161;
constexpr UINTN PROCESSOR_STRINGS_BLOB_LENGTH = 464;

extern const UINT8 (&ProcessorFormBlob)[PROCESSOR_FORM_BLOB_LENGTH];
extern const UINT8 (&ProcessorStringsBlob)[PROCESSOR_STRINGS_BLOB_LENGTH];

// The page's package list as the driver hands it to the HII database: the list header under the
// form set GUID, the string packages, the form package and the end package, which is what
// joining the two blobs in that order gives. The image carries it packed (PackedBlob.h), in about
// half its bytes; UnpackProcessorPageList writes it here, and both ways of registering the page
// unpack it first.
constexpr UINTN PROCESSOR_PAGE_LIST_LENGTH = 641;
extern UINT8 mProcessorPageList[PROCESSOR_PAGE_LIST_LENGTH];
void UnpackProcessorPageList();

// Where the finished page list (ProcessorPageList.h) takes the stored packages apart, as offsets
// into mProcessorPageList, and the stored packages' lengths. Constants, so that the code that
// uses them folds them; ProcessorPagePackages.cpp checks them against the packages as built.
struct ProcessorPageLayout {
  UINT16 FormPackage;                               // the form package's header
  UINT16 FormPackageLength;
  UINT16 FormSection;                               // behind the start label
  UINT16 StringPackage[PAGE_LANGUAGE_COUNT];        // each string package's header
  UINT16 StringPackageLength[PAGE_LANGUAGE_COUNT];
  UINT16 TotalLineBlock[PAGE_LANGUAGE_COUNT];       // string 6's (empty) block
  UINT16 EndBlock[PAGE_LANGUAGE_COUNT];             // the end block
};
inline constexpr ProcessorPageLayout PROCESSOR_PAGE_LAYOUT = {
    480, 157, 612, {20, 200}, {180, 280}, {193, 473}, {199, 479}};
