// HII package list and package headers (UEFI 2.10, section 33.3.1), and the string package
// format (section 33.3.6). Everything here is stored data: packed, little-endian, and read
// without assuming alignment.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

#pragma pack(push, 1)

struct EFI_HII_PACKAGE_LIST_HEADER {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;  // the whole list, this header included
};
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20);
static_assert(offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength) == 16);

// A 24-bit Length that counts the header, then an 8-bit Type.
struct EFI_HII_PACKAGE_HEADER {
  UINT8 LengthBytes[3];
  UINT8 Type;

  [[nodiscard]] constexpr UINT32 Length() const {
    return static_cast<UINT32>(LengthBytes[0]) | (static_cast<UINT32>(LengthBytes[1]) << 8) |
           (static_cast<UINT32>(LengthBytes[2]) << 16);
  }
  constexpr void SetLength(UINT32 Value) {
    LengthBytes[0] = static_cast<UINT8>(Value);
    LengthBytes[1] = static_cast<UINT8>(Value >> 8);
    LengthBytes[2] = static_cast<UINT8>(Value >> 16);
  }
};
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);

constexpr UINT32 EFI_HII_PACKAGE_MAX_LENGTH = 0xFFFFFF;

constexpr UINT8 EFI_HII_PACKAGE_TYPE_ALL = 0x00;
constexpr UINT8 EFI_HII_PACKAGE_TYPE_GUID = 0x01;
constexpr UINT8 EFI_HII_PACKAGE_FORMS = 0x02;
constexpr UINT8 EFI_HII_PACKAGE_STRINGS = 0x04;
constexpr UINT8 EFI_HII_PACKAGE_FONTS = 0x05;
constexpr UINT8 EFI_HII_PACKAGE_IMAGES = 0x06;
constexpr UINT8 EFI_HII_PACKAGE_SIMPLE_FONTS = 0x07;
constexpr UINT8 EFI_HII_PACKAGE_DEVICE_PATH = 0x08;
constexpr UINT8 EFI_HII_PACKAGE_KEYBOARD_LAYOUT = 0x09;
constexpr UINT8 EFI_HII_PACKAGE_ANIMATIONS = 0x0A;
constexpr UINT8 EFI_HII_PACKAGE_END = 0xDF;

// String package header; the NUL-terminated ASCII Language tag follows at offset 46, and the
// string blocks begin at StringInfoOffset.
struct EFI_HII_STRING_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;
  UINT32 StringInfoOffset;
  CHAR16 LanguageWindow[16];
  EFI_STRING_ID LanguageName;
  // CHAR8 Language[] follows.
};
static_assert(sizeof(EFI_HII_STRING_PACKAGE_HDR) == 46);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize) == 4);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset) == 8);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) == 12);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44);

// String information block types (UEFI 2.10, section 33.3.6.2).
constexpr UINT8 EFI_HII_SIBT_END = 0x00;
constexpr UINT8 EFI_HII_SIBT_STRING_SCSU = 0x10;
constexpr UINT8 EFI_HII_SIBT_STRING_SCSU_FONT = 0x11;
constexpr UINT8 EFI_HII_SIBT_STRINGS_SCSU = 0x12;
constexpr UINT8 EFI_HII_SIBT_STRINGS_SCSU_FONT = 0x13;
constexpr UINT8 EFI_HII_SIBT_STRING_UCS2 = 0x14;
constexpr UINT8 EFI_HII_SIBT_STRING_UCS2_FONT = 0x15;
constexpr UINT8 EFI_HII_SIBT_STRINGS_UCS2 = 0x16;
constexpr UINT8 EFI_HII_SIBT_STRINGS_UCS2_FONT = 0x17;
constexpr UINT8 EFI_HII_SIBT_DUPLICATE = 0x20;
constexpr UINT8 EFI_HII_SIBT_SKIP2 = 0x21;
constexpr UINT8 EFI_HII_SIBT_SKIP1 = 0x22;
constexpr UINT8 EFI_HII_SIBT_EXT1 = 0x30;
constexpr UINT8 EFI_HII_SIBT_EXT2 = 0x31;
constexpr UINT8 EFI_HII_SIBT_EXT4 = 0x32;
constexpr UINT8 EFI_HII_SIBT_FONT = 0x40;

#pragma pack(pop)
