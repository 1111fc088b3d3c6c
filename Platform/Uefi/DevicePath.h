// EFI_DEVICE_PATH_PROTOCOL nodes (UEFI 2.10, chapter 10): the generic node header, the end node,
// the media file-path node and the PI firmware-volume file node. Stored data: packed, read
// without assuming alignment. Only the test suite's applications use them.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

constexpr EFI_GUID EFI_DEVICE_PATH_PROTOCOL_GUID = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

#pragma pack(push, 1)

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];  // the whole node, this header included

  [[nodiscard]] constexpr UINT16 NodeLength() const {
    return static_cast<UINT16>(Length[0] | (Length[1] << 8));
  }
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;     // a CHAR16 path name follows the header
constexpr UINT8 MEDIA_PIWG_FW_FILE_DP = 0x06;  // a firmware file name (EFI_GUID) follows
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;
constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;

struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
};
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20);

#pragma pack(pop)
