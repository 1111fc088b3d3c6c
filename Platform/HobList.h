// Search of the HOB list found at start-up (mHobList).
#pragma once

#include "Platform/Uefi/Hob.h"

// The first GUID extension HOB named Guid, or null. Its data begins right after the 24-byte
// header (GetGuidHobData).
[[nodiscard]] const EFI_HOB_GUID_TYPE* FindHobByGuid(const EFI_GUID& Guid);

[[nodiscard]] inline const UINT8* GetGuidHobData(const EFI_HOB_GUID_TYPE* Hob) {
  return reinterpret_cast<const UINT8*>(Hob) + sizeof(EFI_HOB_GUID_TYPE);
}
