// Search of the HOB list found at start-up (mHobList).
#pragma once

#include "Platform/Uefi/Hob.h"

// The first GUID extension HOB named Guid, or null. The walk stays inside the list the handoff
// HOB (the first one) says it spans, and stops at the first HOB whose length is 0, not a
// multiple of 8, or runs past that end. Headers are read bytewise, so a list at any alignment
// is read without a misaligned access. Its data begins right after the 24-byte header
// (GetGuidHobData) and holds GetGuidHobDataSize bytes.
[[nodiscard]] const EFI_HOB_GUID_TYPE* FindHobByGuid(const EFI_GUID& Guid);

// The header of the HOB at Hob, copied bytewise (defined at any alignment).
[[nodiscard]] inline EFI_HOB_GENERIC_HEADER ReadHobHeader(const void* Hob) {
  EFI_HOB_GENERIC_HEADER Header;
  __builtin_memcpy(&Header, Hob, sizeof Header);
  return Header;
}

[[nodiscard]] inline const UINT8* GetGuidHobData(const EFI_HOB_GUID_TYPE* Hob) {
  return reinterpret_cast<const UINT8*>(Hob) + sizeof(EFI_HOB_GUID_TYPE);
}

// FindHobByGuid gives only HOBs at least as long as their 24-byte header.
[[nodiscard]] inline UINTN GetGuidHobDataSize(const EFI_HOB_GUID_TYPE* Hob) {
  return ReadHobHeader(Hob).HobLength - sizeof(EFI_HOB_GUID_TYPE);
}
