// Little-endian fields of stored HII data (package list headers, package headers, IFR opcode
// headers), read and written byte by byte: exported lists and image blobs carry no alignment
// guarantee (UEFI 2.10, section 33.3.1).
#pragma once

#include "Platform/Uefi/HiiIfr.h"
#include "Platform/Uefi/HiiPackages.h"

namespace HiiStoredFields {

[[nodiscard]] constexpr UINT32 ReadUint32(const UINT8* Bytes) {
  return static_cast<UINT32>(Bytes[0]) | (static_cast<UINT32>(Bytes[1]) << 8) |
         (static_cast<UINT32>(Bytes[2]) << 16) | (static_cast<UINT32>(Bytes[3]) << 24);
}

constexpr void WriteUint32(UINT8* Bytes, UINT32 Value) {
  Bytes[0] = static_cast<UINT8>(Value);
  Bytes[1] = static_cast<UINT8>(Value >> 8);
  Bytes[2] = static_cast<UINT8>(Value >> 16);
  Bytes[3] = static_cast<UINT8>(Value >> 24);
}

constexpr UINTN PACKAGE_LIST_LENGTH_OFFSET = offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength);
constexpr UINTN PACKAGE_TYPE_OFFSET = offsetof(EFI_HII_PACKAGE_HEADER, Type);

// EFI_HII_PACKAGE_HEADER: bits 23:0 the length, header included; bits 31:24 the type.
[[nodiscard]] constexpr UINT32 PackageLength(const UINT8* Package) {
  return ReadUint32(Package) & EFI_HII_PACKAGE_MAX_LENGTH;
}

[[nodiscard]] constexpr UINT8 PackageType(const UINT8* Package) {
  return Package[PACKAGE_TYPE_OFFSET];
}

// Replaces bits 23:0, keeping the type byte.
constexpr void SetPackageLength(UINT8* Package, UINT32 Length) {
  const UINT32 Type = static_cast<UINT32>(PackageType(Package)) << 24;
  WriteUint32(Package, Type | (Length & EFI_HII_PACKAGE_MAX_LENGTH));
}

// EFI_IFR_OP_HEADER: byte 1 holds the length in bits 6:0 and the scope bit in bit 7.
constexpr UINTN OPCODE_LENGTH_OFFSET = offsetof(EFI_IFR_OP_HEADER, LengthAndScope);

[[nodiscard]] constexpr UINT8 OpCodeLength(const UINT8* OpCode) {
  return OpCode[OPCODE_LENGTH_OFFSET] & EFI_IFR_LENGTH_MASK;
}

}  // namespace HiiStoredFields
