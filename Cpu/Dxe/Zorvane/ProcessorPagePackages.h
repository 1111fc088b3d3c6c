// The processor information page as the image carries it: the form package and the en-US and
// fr-FR string packages, each blob a UINT32 length that counts itself, then the packages. The
// form set holds one form with the total line and an empty section between two labels, which
// page population fills at run time.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// The form set GUID, and the GUID of the package list that registration creates.
inline constexpr EFI_GUID ProcessorFormSetGuid = {
    0xDBF338FE, 0x93BE, 0x46D6, {0xAD, 0xF5, 0xC1, 0x7C, 0x22, 0x36, 0xD8, 0x38}};

constexpr EFI_FORM_ID PROCESSOR_FORM_ID = 0x1234;
// Label numbers of the section between which the processor lines go. The start label has the
// same value as the form id; they are separate constants all the same.
constexpr UINT16 LABEL_PROCESSOR_START = 0x1234;
constexpr UINT16 LABEL_PROCESSOR_END = 0x1235;

// String ids of the stored strings that page population uses.
constexpr EFI_STRING_ID STRING_ID_TOTAL_LINE = 6;  // stored empty; becomes the total line
constexpr EFI_STRING_ID STRING_ID_EMPTY = 7;       // Help and TextTwo of every processor line

constexpr UINTN PROCESSOR_FORM_BLOB_LENGTH = 161;
constexpr UINTN PROCESSOR_STRINGS_BLOB_LENGTH = 464;

extern const UINT8 (&ProcessorFormBlob)[PROCESSOR_FORM_BLOB_LENGTH];
extern const UINT8 (&ProcessorStringsBlob)[PROCESSOR_STRINGS_BLOB_LENGTH];

// The two blobs as the driver reads them: the image carries them packed (PackedBlob.h), in about
// half their bytes, and UnpackProcessorPageBlobs writes them here, equal to the blobs above byte
// for byte; both ways of registering the page unpack them first.
struct ProcessorPageBlobs {
  UINT8 Form[PROCESSOR_FORM_BLOB_LENGTH];
  UINT8 Strings[PROCESSOR_STRINGS_BLOB_LENGTH];
};
extern ProcessorPageBlobs mProcessorPageBlobs;
void UnpackProcessorPageBlobs();

// Where the finished page list (ProcessorPageList.h) takes the stored packages apart, as offsets
// into the blobs (from the blob's length field on).
constexpr UINTN PAGE_LANGUAGE_COUNT = 2;  // en-US, fr-FR
struct ProcessorPageLayout {
  UINT16 FormSection;                          // behind the start label
  UINT16 StringPackage[PAGE_LANGUAGE_COUNT];   // each string package's header
  UINT16 TotalLineBlock[PAGE_LANGUAGE_COUNT];  // string 6's (empty) block
  UINT16 EndBlock[PAGE_LANGUAGE_COUNT];        // the end block
};
extern const ProcessorPageLayout PROCESSOR_PAGE_LAYOUT;
