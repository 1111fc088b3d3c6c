// Boot and runtime services that only the test suite's applications call. The shared system
// table header leaves them with a generic entry type; these give each its UEFI signature
// (UEFI 2.10, sections 7.3 and 8.2).
#pragma once

#include "Platform/Uefi/SystemTable.h"

namespace zorvane::fwtest {

template <typename Signature>
[[nodiscard]] Signature ServiceAs(EFI_UNUSED_SERVICE Entry) {
  return reinterpret_cast<Signature>(Entry);
}

typedef EFI_STATUS(EFIAPI* EFI_GET_VARIABLE)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                             UINT32* Attributes, UINTN* DataSize, void* Data);

typedef EFI_STATUS(EFIAPI* EFI_IMAGE_UNLOAD)(EFI_HANDLE ImageHandle);

constexpr EFI_GUID EFI_GLOBAL_VARIABLE_GUID = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

}  // namespace zorvane::fwtest
