// Firmware volume, firmware file, section and DXE dependency-expression layouts, written from the
// public PI specification 1.8 (volume 3, chapters 3.2 "Firmware Volume Format", 2.2.4 "Firmware
// File System Format", 3.2.4/3.2.5 "Firmware File Section" types; volume 2, chapter 10.9
// "Dependency Expression Grammar"). All integers are little-endian. Reading code never casts a
// pointer into flash bytes to these types: it copies them out of a bounded span
// (Tools/FirmwareVolume/ByteSpan.h), so the layouts only fix the offsets.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "Platform/Uefi/UefiBaseTypes.h"

namespace zorvane::firmware {

// EFI_FIRMWARE_FILE_SYSTEM2_GUID and EFI_FIRMWARE_FILE_SYSTEM3_GUID (volume 3, 3.2.2).
constexpr EFI_GUID kFileSystem2Guid = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
constexpr EFI_GUID kFileSystem3Guid = {
    0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};
// The GUID-defined section of LZMA-compressed data that firmware builds use (its data is the
// LZMA "alone" format: 13-byte header, then the stream).
constexpr EFI_GUID kLzmaCustomDecompressGuid = {
    0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF}};

// "_FVH" (volume 3, 3.2.1.1, EFI_FVH_SIGNATURE).
constexpr uint32_t kVolumeSignature = 0x4856465F;
// EFI_FVB2_ERASE_POLARITY: free space and unset state bits read 1.
constexpr uint32_t kVolumeAttributeErasePolarity = 0x00000800;
constexpr uint8_t kVolumeRevision = 2;

// EFI_FIRMWARE_VOLUME_HEADER without its block map, which follows it.
struct FirmwareVolumeHeader {
  uint8_t ZeroVector[16];
  EFI_GUID FileSystemGuid;
  uint64_t FvLength;
  uint32_t Signature;
  uint32_t Attributes;
  uint16_t HeaderLength;
  uint16_t Checksum;
  uint16_t ExtHeaderOffset;
  uint8_t Reserved;
  uint8_t Revision;
};
static_assert(sizeof(FirmwareVolumeHeader) == 56);
static_assert(offsetof(FirmwareVolumeHeader, FileSystemGuid) == 16 &&
              offsetof(FirmwareVolumeHeader, FvLength) == 32 &&
              offsetof(FirmwareVolumeHeader, Signature) == 40 &&
              offsetof(FirmwareVolumeHeader, Attributes) == 44 &&
              offsetof(FirmwareVolumeHeader, HeaderLength) == 48 &&
              offsetof(FirmwareVolumeHeader, Checksum) == 50 &&
              offsetof(FirmwareVolumeHeader, ExtHeaderOffset) == 52 &&
              offsetof(FirmwareVolumeHeader, Reserved) == 54 &&
              offsetof(FirmwareVolumeHeader, Revision) == 55);

// EFI_FV_BLOCK_MAP_ENTRY; the map ends with {0, 0}.
struct FirmwareVolumeBlockMapEntry {
  uint32_t NumBlocks;
  uint32_t Length;
};
static_assert(sizeof(FirmwareVolumeBlockMapEntry) == 8);
static_assert(offsetof(FirmwareVolumeBlockMapEntry, Length) == 4);

// EFI_FIRMWARE_VOLUME_EXT_HEADER (volume 3, 3.2.1.2); entries follow up to ExtHeaderSize.
struct FirmwareVolumeExtHeader {
  EFI_GUID FvName;
  uint32_t ExtHeaderSize;
};
static_assert(sizeof(FirmwareVolumeExtHeader) == 20);
static_assert(offsetof(FirmwareVolumeExtHeader, ExtHeaderSize) == 16);

// EFI_FFS_FILE_HEADER (volume 3, 2.2.3). Files start at 8-byte-aligned offsets of the volume.
struct FfsFileHeader {
  EFI_GUID Name;
  uint8_t HeaderChecksum;  // IntegrityCheck.Checksum.Header
  uint8_t FileChecksum;    // IntegrityCheck.Checksum.File
  uint8_t Type;
  uint8_t Attributes;
  uint8_t Size[3];
  uint8_t State;
};
static_assert(sizeof(FfsFileHeader) == 24);
static_assert(offsetof(FfsFileHeader, HeaderChecksum) == 16 &&
              offsetof(FfsFileHeader, FileChecksum) == 17 && offsetof(FfsFileHeader, Type) == 18 &&
              offsetof(FfsFileHeader, Attributes) == 19 && offsetof(FfsFileHeader, Size) == 20 &&
              offsetof(FfsFileHeader, State) == 23);

// EFI_FFS_FILE_HEADER2: a large file (FFS_ATTRIB_LARGE_FILE, FFS3 volumes only), Size is 0.
struct FfsFileHeader2 {
  FfsFileHeader Base;
  uint64_t ExtendedSize;
};
static_assert(sizeof(FfsFileHeader2) == 32);
static_assert(offsetof(FfsFileHeader2, ExtendedSize) == 24);

constexpr size_t kFileAlignment = 8;
constexpr size_t kSectionAlignment = 4;
constexpr uint32_t kMaximumSmallSize = 0xFFFFFF;  // the 24-bit size fields

// EFI_FV_FILETYPE_* (volume 3, 2.1.4.1).
enum class FileType : uint8_t {
  Raw = 0x01,
  Freeform = 0x02,
  SecurityCore = 0x03,
  PeiCore = 0x04,
  DxeCore = 0x05,
  Peim = 0x06,
  Driver = 0x07,
  CombinedPeimDriver = 0x08,
  Application = 0x09,
  Mm = 0x0A,
  FirmwareVolumeImage = 0x0B,
  CombinedMmDxe = 0x0C,
  MmCore = 0x0D,
  MmStandalone = 0x0E,
  MmCoreStandalone = 0x0F,
  FfsPad = 0xF0,
};

// EFI_FFS_FILE_ATTRIBUTES (volume 3, 2.2.3.1).
constexpr uint8_t kFileAttributeLargeFile = 0x01;
constexpr uint8_t kFileAttributeDataAlignment2 = 0x02;
constexpr uint8_t kFileAttributeFixed = 0x04;
constexpr uint8_t kFileAttributeDataAlignmentMask = 0x38;
constexpr uint8_t kFileAttributeDataAlignmentShift = 3;
constexpr uint8_t kFileAttributeChecksum = 0x40;
// IntegrityCheck.File of a file without FFS_ATTRIB_CHECKSUM (FFS_FIXED_CHECKSUM).
constexpr uint8_t kFixedFileChecksum = 0xAA;

// EFI_FFS_FILE_STATE bits, as set bits; with erase polarity 1 they are stored inverted.
constexpr uint8_t kFileStateHeaderConstruction = 0x01;
constexpr uint8_t kFileStateHeaderValid = 0x02;
constexpr uint8_t kFileStateDataValid = 0x04;
constexpr uint8_t kFileStateMarkedForUpdate = 0x08;
constexpr uint8_t kFileStateDeleted = 0x10;
constexpr uint8_t kFileStateHeaderInvalid = 0x20;
// A complete file: header construction, header valid and data valid set.
constexpr uint8_t kFileStateComplete =
    kFileStateHeaderConstruction | kFileStateHeaderValid | kFileStateDataValid;

// EFI_COMMON_SECTION_HEADER (volume 3, 2.2.4). Sections start at 4-byte-aligned offsets.
struct CommonSectionHeader {
  uint8_t Size[3];
  uint8_t Type;
};
static_assert(sizeof(CommonSectionHeader) == 4);
static_assert(offsetof(CommonSectionHeader, Type) == 3);

// EFI_COMMON_SECTION_HEADER2: Size is 0xFFFFFF and the real size follows.
struct CommonSectionHeader2 {
  CommonSectionHeader Base;
  uint32_t ExtendedSize;
};
static_assert(sizeof(CommonSectionHeader2) == 8);
static_assert(offsetof(CommonSectionHeader2, ExtendedSize) == 4);

// EFI_GUID_DEFINED_SECTION after its common header (either form).
struct GuidDefinedSectionFields {
  EFI_GUID SectionDefinitionGuid;
  uint16_t DataOffset;  // from the section start
  uint16_t Attributes;
};
static_assert(sizeof(GuidDefinedSectionFields) == 20);
static_assert(offsetof(GuidDefinedSectionFields, DataOffset) == 16 &&
              offsetof(GuidDefinedSectionFields, Attributes) == 18);
constexpr uint16_t kGuidedSectionProcessingRequired = 0x01;
constexpr uint16_t kGuidedSectionAuthStatusValid = 0x02;

// EFI_SECTION_* (volume 3, 2.1.5.1).
enum class SectionType : uint8_t {
  Compression = 0x01,
  GuidDefined = 0x02,
  Disposable = 0x03,
  Pe32 = 0x10,
  Pic = 0x11,
  Te = 0x12,
  DxeDepex = 0x13,
  Version = 0x14,
  UserInterface = 0x15,
  Compatibility16 = 0x16,
  FirmwareVolumeImage = 0x17,
  FreeformSubtypeGuid = 0x18,
  Raw = 0x19,
  PeiDepex = 0x1B,
  MmDepex = 0x1C,
};

// EFI_VERSION_SECTION after its header: BuildNumber, then a NUL-terminated UCS-2 string.
struct VersionSectionFields {
  uint16_t BuildNumber;
};
static_assert(sizeof(VersionSectionFields) == 2);

// Dependency expression opcodes (volume 2, 10.9.2).
enum class DepexOpcode : uint8_t {
  Before = 0x00,
  After = 0x01,
  Push = 0x02,
  And = 0x03,
  Or = 0x04,
  Not = 0x05,
  True = 0x06,
  False = 0x07,
  End = 0x08,
  Sor = 0x09,
};

// An opcode with its GUID operand (BEFORE, AFTER, PUSH): 17 bytes, the GUID unaligned.
struct [[gnu::packed]] DepexGuidInstruction {
  DepexOpcode Opcode;
  EFI_GUID Guid;
};
static_assert(sizeof(DepexGuidInstruction) == 17);
static_assert(offsetof(DepexGuidInstruction, Guid) == 1);

}  // namespace zorvane::firmware
