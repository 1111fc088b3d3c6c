// EFI_LOADED_IMAGE_PROTOCOL (UEFI 2.10, section 9.1). Only the test suite's applications use it.
#pragma once

#include "Platform/Uefi/DevicePath.h"
#include "Platform/Uefi/SystemTable.h"

constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct EFI_LOADED_IMAGE_PROTOCOL {
  // Four bytes of padding follow, because ParentHandle needs 8-byte alignment and so starts at
  // offset 8.
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
  void* Reserved;
  // A size in bytes, since LoadOptions is untyped. It fills 48 to 51, and padding puts LoadOptions
  // at 56.
  UINT32 LoadOptionsSize;
  void* LoadOptions;
  void* ImageBase;
  UINT64 ImageSize;
  // The two 4-byte enums share one 8-byte slot, at 80 and 84, which leaves Unload at 88 and the
  // total at 96.
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  EFI_UNUSED_SERVICE Unload;
};
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, FilePath) == 32);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 48);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 64);
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageSize) == 72);
static_assert(sizeof(EFI_LOADED_IMAGE_PROTOCOL) == 96);
