// How the processor information page is found in the HII database: the GUID of its form set
// (also the GUID of the package list that holds it), its form, the two labels between which the
// processor lines stand, and the languages its strings come in. The driver builds the page from these, and whatever reads the page
// back (the zorvane tool, ZorvanePage.efi, the firmware test applications) includes this header
// rather than the driver's own. Constants only, freestanding.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// {DBF338FE-93BE-46D6-ADF5-C17C2236D838}. Inline, so that an image holds one copy however many of
// its units take the GUID's address.
inline constexpr EFI_GUID ProcessorFormSetGuid = {
    0xDBF338FE, 0x93BE, 0x46D6, {0xAD, 0xF5, 0xC1, 0x7C, 0x22, 0x36, 0xD8, 0x38}};

constexpr EFI_FORM_ID PROCESSOR_FORM_ID = 0x1234;
// Label numbers of the section between which the processor lines go. The start label has the
// same value as the form id; they are separate constants all the same.
constexpr UINT16 LABEL_PROCESSOR_START = 0x1234;
constexpr UINT16 LABEL_PROCESSOR_END = 0x1235;

// The languages of the page's string packages, in the order the package list holds them.
constexpr UINTN PAGE_LANGUAGE_COUNT = 2;
inline constexpr const CHAR8* PAGE_LANGUAGES[PAGE_LANGUAGE_COUNT] = {"en-US", "fr-FR"};
