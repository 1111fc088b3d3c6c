// The platform's GUID records in the HOB list that the LLC size probe relies on.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// The IIO configuration record. Only its presence is checked.
constexpr EFI_GUID IioUdsGuid = {
    0x7FF396A1, 0xEE7D, 0x431E, {0xBA, 0x53, 0x8F, 0xCA, 0x12, 0x7C, 0x44, 0xC0}};

// The platform information record.
constexpr EFI_GUID PlatformInfoGuid = {
    0x1E2ACC41, 0xE26A, 0x483D, {0xAF, 0xC7, 0xA0, 0x56, 0xC3, 0x4E, 0x08, 0x7B}};

// Offset, in the PlatformInfo data, of the byte that holds the PCI bus of the LLC register.
constexpr UINTN PLATFORM_INFO_LLC_BUS_OFFSET = 0x71;
