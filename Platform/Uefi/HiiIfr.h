// Internal Forms Representation opcodes (UEFI 2.10, section 33.3.8) used by the processor page.
// Stored data: packed, little-endian.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

#pragma pack(push, 1)

// Byte 0 the opcode; byte 1 the total length in bits 6:0 and the scope bit in bit 7.
struct EFI_IFR_OP_HEADER {
  UINT8 OpCode;
  UINT8 LengthAndScope;

  [[nodiscard]] constexpr UINT8 Length() const { return LengthAndScope & 0x7F; }
  [[nodiscard]] constexpr bool Scope() const { return (LengthAndScope & 0x80) != 0; }
};
static_assert(sizeof(EFI_IFR_OP_HEADER) == 2);

constexpr UINT8 EFI_IFR_LENGTH_MASK = 0x7F;
constexpr UINT8 EFI_IFR_SCOPE_BIT = 0x80;

constexpr UINT8 EFI_IFR_FORM_OP = 0x01;
constexpr UINT8 EFI_IFR_SUBTITLE_OP = 0x02;
constexpr UINT8 EFI_IFR_TEXT_OP = 0x03;
constexpr UINT8 EFI_IFR_FORM_SET_OP = 0x0E;
constexpr UINT8 EFI_IFR_END_OP = 0x29;
constexpr UINT8 EFI_IFR_DEFAULTSTORE_OP = 0x5C;
constexpr UINT8 EFI_IFR_FORM_MAP_OP = 0x5D;
constexpr UINT8 EFI_IFR_GUID_OP = 0x5F;

struct EFI_IFR_FORM_SET {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_STRING_ID FormSetTitle;
  EFI_STRING_ID Help;
  UINT8 Flags;  // bits 1:0: number of class GUIDs that follow
  // EFI_GUID ClassGuid[] follows.
};
static_assert(sizeof(EFI_IFR_FORM_SET) == 23);
static_assert(offsetof(EFI_IFR_FORM_SET, Guid) == 2);

struct EFI_IFR_FORM {
  EFI_IFR_OP_HEADER Header;
  EFI_FORM_ID FormId;
  EFI_STRING_ID FormTitle;
};
static_assert(sizeof(EFI_IFR_FORM) == 6);

struct EFI_IFR_FORM_MAP {
  EFI_IFR_OP_HEADER Header;
  EFI_FORM_ID FormId;
  // EFI_IFR_FORM_MAP_METHOD Methods[] follow.
};
static_assert(sizeof(EFI_IFR_FORM_MAP) == 4);

struct EFI_IFR_TEXT {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
  EFI_STRING_ID TextTwo;
};
static_assert(sizeof(EFI_IFR_TEXT) == 8);
static_assert(offsetof(EFI_IFR_TEXT, Prompt) == 2 && offsetof(EFI_IFR_TEXT, Help) == 4 &&
              offsetof(EFI_IFR_TEXT, TextTwo) == 6);

struct EFI_IFR_DEFAULTSTORE {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DefaultName;
  EFI_DEFAULT_ID DefaultId;
};
static_assert(sizeof(EFI_IFR_DEFAULTSTORE) == 6);

// The bare GUID opcode; vendor data follows it.
struct EFI_IFR_GUID {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
};
static_assert(sizeof(EFI_IFR_GUID) == 18);

struct EFI_IFR_END {
  EFI_IFR_OP_HEADER Header;
};
static_assert(sizeof(EFI_IFR_END) == 2);

constexpr EFI_DEFAULT_ID EFI_HII_DEFAULT_CLASS_STANDARD = 0x0000;
constexpr EFI_DEFAULT_ID EFI_HII_DEFAULT_CLASS_MANUFACTURING = 0x0001;

constexpr EFI_GUID EFI_HII_PLATFORM_SETUP_FORMSET_GUID = {
    0x93039971, 0x8545, 0x4B04, {0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E}};

// The GUID of the setup browser's opcode extensions (labels, class and subclass markers).
constexpr EFI_GUID IfrExtensionGuid = {
    0x0F0B1735, 0x87A0, 0x4193, {0xB2, 0x66, 0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE}};

constexpr UINT8 EFI_IFR_EXTEND_OP_LABEL = 0x00;
constexpr UINT8 EFI_IFR_EXTEND_OP_CLASS = 0x03;
constexpr UINT8 EFI_IFR_EXTEND_OP_SUBCLASS = 0x04;

// A label: a 21-byte GUID opcode carrying IfrExtensionGuid, the extension kind and the number.
struct EFI_IFR_GUID_LABEL {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  UINT16 Number;
};
static_assert(sizeof(EFI_IFR_GUID_LABEL) == 21);
static_assert(offsetof(EFI_IFR_GUID_LABEL, ExtendOpCode) == 18);
static_assert(offsetof(EFI_IFR_GUID_LABEL, Number) == 19);

#pragma pack(pop)
