// The HII database and HII string protocols (UEFI 2.10, sections 34.8 and 34.2), and the GUIDs
// of every protocol the start-up locates: the HII protocols and the MP services.
#pragma once

#include "Platform/Uefi/HiiPackages.h"
#include "Platform/Uefi/SystemTable.h"

// The GUIDs of the protocols the start-up locates, one after another in the order it locates
// them: the five HII protocols, then the MP services (Platform/Uefi/MpServices.h), so that it
// names each by its place in the list; every GUID keeps its own name as well. The list is
// aligned as one GUID is (its 32-bit first field), not on the 16-byte boundary the compiler
// gives an array of 16 bytes or more, which only puts padding in front of it.
enum LocatedProtocolIndex : UINT8 {
  HII_STRING_PROTOCOL,
  HII_DATABASE_PROTOCOL,
  HII_CONFIG_ROUTING_PROTOCOL,
  HII_FONT_PROTOCOL,
  HII_IMAGE_PROTOCOL,
  MP_SERVICES_PROTOCOL,
  LOCATED_PROTOCOL_COUNT
};
alignas(EFI_GUID) inline constexpr EFI_GUID LOCATED_PROTOCOL_GUIDS[LOCATED_PROTOCOL_COUNT] = {
    {0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}},
    {0xEF9FC172, 0xA1B2, 0x4693, {0xB3, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x42}},
    {0x587E72D7, 0xCC50, 0x4F79, {0x82, 0x09, 0xCA, 0x29, 0x1F, 0xC1, 0xA1, 0x0F}},
    {0xE9CA4775, 0x8657, 0x47FC, {0x97, 0xE7, 0x7E, 0xD6, 0x5A, 0x08, 0x43, 0x24}},
    {0x31A6406A, 0x6BDF, 0x4E46, {0xB2, 0xA2, 0xEB, 0xAA, 0x89, 0xC4, 0x09, 0x20}},
    {0x3FDDA605, 0xA76E, 0x4F46, {0xAD, 0x29, 0x12, 0xF4, 0x53, 0x1B, 0x3D, 0x08}},
};
inline constexpr const EFI_GUID& EFI_HII_STRING_PROTOCOL_GUID = LOCATED_PROTOCOL_GUIDS[HII_STRING_PROTOCOL];
inline constexpr const EFI_GUID& EFI_HII_DATABASE_PROTOCOL_GUID =
    LOCATED_PROTOCOL_GUIDS[HII_DATABASE_PROTOCOL];
inline constexpr const EFI_GUID& EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID =
    LOCATED_PROTOCOL_GUIDS[HII_CONFIG_ROUTING_PROTOCOL];
inline constexpr const EFI_GUID& EFI_HII_FONT_PROTOCOL_GUID = LOCATED_PROTOCOL_GUIDS[HII_FONT_PROTOCOL];
inline constexpr const EFI_GUID& EFI_HII_IMAGE_PROTOCOL_GUID = LOCATED_PROTOCOL_GUIDS[HII_IMAGE_PROTOCOL];

struct EFI_HII_DATABASE_PROTOCOL;
struct EFI_HII_STRING_PROTOCOL;
struct EFI_FONT_INFO;

typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_NEW_PACK)(
    const EFI_HII_DATABASE_PROTOCOL* This, const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
    EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_REMOVE_PACK)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                        EFI_HII_HANDLE Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_UPDATE_PACK)(
    const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle,
    const EFI_HII_PACKAGE_LIST_HEADER* PackageList);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_LIST_PACKS)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                       UINT8 PackageType,
                                                       const EFI_GUID* PackageGuid,
                                                       UINTN* HandleBufferLength,
                                                       EFI_HII_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_EXPORT_PACKS)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                         EFI_HII_HANDLE Handle,
                                                         UINTN* BufferSize,
                                                         EFI_HII_PACKAGE_LIST_HEADER* Buffer);

struct EFI_HII_DATABASE_PROTOCOL {
  EFI_HII_DATABASE_NEW_PACK NewPackageList;
  EFI_HII_DATABASE_REMOVE_PACK RemovePackageList;
  EFI_HII_DATABASE_UPDATE_PACK UpdatePackageList;
  EFI_HII_DATABASE_LIST_PACKS ListPackageLists;
  EFI_HII_DATABASE_EXPORT_PACKS ExportPackageLists;
  EFI_UNUSED_SERVICE RegisterPackageNotify;
  EFI_UNUSED_SERVICE UnregisterPackageNotify;
  EFI_UNUSED_SERVICE FindKeyboardLayouts;
  EFI_UNUSED_SERVICE GetKeyboardLayout;
  EFI_UNUSED_SERVICE SetKeyboardLayout;
  EFI_UNUSED_SERVICE GetPackageListHandle;
};
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, UpdatePackageList) == 16);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, ListPackageLists) == 24);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, ExportPackageLists) == 32);
static_assert(sizeof(EFI_HII_DATABASE_PROTOCOL) == 88);

typedef EFI_STATUS(EFIAPI* EFI_HII_NEW_STRING)(const EFI_HII_STRING_PROTOCOL* This,
                                              EFI_HII_HANDLE PackageList,
                                              EFI_STRING_ID* StringId, const CHAR8* Language,
                                              const CHAR16* LanguageName, const CHAR16* String,
                                              const EFI_FONT_INFO* StringFontInfo);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_STRING)(const EFI_HII_STRING_PROTOCOL* This,
                                              const CHAR8* Language, EFI_HII_HANDLE PackageList,
                                              EFI_STRING_ID StringId, EFI_STRING String,
                                              UINTN* StringSize, EFI_FONT_INFO** StringFontInfo);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_STRING)(const EFI_HII_STRING_PROTOCOL* This,
                                              EFI_HII_HANDLE PackageList,
                                              EFI_STRING_ID StringId, const CHAR8* Language,
                                              const CHAR16* String,
                                              const EFI_FONT_INFO* StringFontInfo);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_LANGUAGES)(const EFI_HII_STRING_PROTOCOL* This,
                                                 EFI_HII_HANDLE PackageList, CHAR8* Languages,
                                                 UINTN* LanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_UNUSED_SERVICE GetSecondaryLanguages;
};
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, SetString) == 16);
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, GetLanguages) == 24);
static_assert(sizeof(EFI_HII_STRING_PROTOCOL) == 40);

// Located at start-up without being used; their tables are never called.
struct EFI_HII_CONFIG_ROUTING_PROTOCOL;
struct EFI_HII_FONT_PROTOCOL;
struct EFI_HII_IMAGE_PROTOCOL;
