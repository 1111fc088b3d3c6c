// Boot and runtime services that only the test suite's applications call. The shared system
// table header leaves them with a generic entry type; these give each its UEFI signature
// (UEFI 2.10, sections 7.3 and 8.2). Also the protocol look-up the applications share.
#pragma once

#include "Platform/Uefi/SystemTable.h"
#include "Tests/Firmware/Apps/AppConsole.h"

namespace zorvane::fwtest {

template <typename Signature>
[[nodiscard]] Signature ServiceAs(EFI_UNUSED_SERVICE Entry) {
  return reinterpret_cast<Signature>(Entry);
}

typedef EFI_STATUS(EFIAPI* EFI_GET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                             UINT32* Attributes, UINTN* DataSize, void* Data);

typedef EFI_STATUS(EFIAPI* EFI_SET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                             UINT32 Attributes, UINTN DataSize, const void* Data);

typedef EFI_STATUS(EFIAPI* EFI_IMAGE_UNLOAD)(EFI_HANDLE ImageHandle);

typedef EFI_STATUS(EFIAPI* EFI_CALCULATE_CRC32)(const void* Data, UINTN DataSize, UINT32* Crc32);

// The interface installed for Guid, or null when LocateProtocol finds none.
template <typename Protocol>
[[nodiscard]] Protocol* LocateAppProtocol(const EFI_GUID& Guid) {
  void* Interface = nullptr;
  if (EFI_ERROR(AppBootServices()->LocateProtocol(&Guid, nullptr, &Interface))) {
    return nullptr;
  }
  return static_cast<Protocol*>(Interface);
}

constexpr EFI_GUID EFI_GLOBAL_VARIABLE_GUID = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

}  // namespace zorvane::fwtest
