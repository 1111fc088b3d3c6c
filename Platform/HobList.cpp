// The HOB list (PI 1.8, volume 3, chapter 5): found through the configuration table at start-up,
// searched for GUID extension HOBs afterwards.
#include "Platform/HobList.h"

#include "Platform/ConfigurationTable.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"

// Null until the start-up finds the list, and after a lookup that finds none.
void* mHobList = nullptr;

// A failed lookup is only reported (see InitializeBootServicesTable).
EFI_STATUS InitializeHobList() {
  const EFI_STATUS Status = LookupConfigurationTable(EFI_HOB_LIST_GUID, &mHobList);
  ASSERT_EFI_ERROR(Status);
  ASSERT_NOT_NULL(mHobList);
  return EFI_SUCCESS;
}

namespace {

// How many bytes of the list lie in front of its end HOB, as the handoff HOB records it; 0 when
// the list does not open with a handoff HOB or records an end in front of itself. (An end inside
// the handoff HOB stops the walk at the handoff HOB, whose length then runs past it.)
UINTN HobListSpan(const UINT8* List) {
  const EFI_HOB_GENERIC_HEADER First = ReadHobHeader(List);
  EFI_PHYSICAL_ADDRESS End = 0;
  if (First.HobType == EFI_HOB_TYPE_HANDOFF &&
      First.HobLength >= sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) {
    __builtin_memcpy(&End, List + offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList),
                     sizeof End);
  }
  const auto Start = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(List);
  return End < Start ? 0 : static_cast<UINTN>(End - Start);
}

}  // namespace

const EFI_HOB_GUID_TYPE* FindHobByGuid(const EFI_GUID& Guid) {
  const auto* List = static_cast<const UINT8*>(mHobList);
  if (List == nullptr) {
    return nullptr;
  }
  const UINTN Span = HobListSpan(List);
  // Offsets, not pointers, so that no length can wrap the cursor around.
  for (UINTN Offset = 0; Span - Offset >= sizeof(EFI_HOB_GENERIC_HEADER);) {
    const EFI_HOB_GENERIC_HEADER Header = ReadHobHeader(List + Offset);
    if (Header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      return nullptr;
    }
    // A length off the 8-byte grid misaligns every header behind it, one past the recorded end
    // leaves the list, and 0 would never leave this HOB (less one, it wraps to the largest
    // UINTN and so fails the second test): the rest cannot be trusted.
    const UINTN Length = Header.HobLength;
    if (Length % EFI_HOB_LENGTH_ALIGNMENT != 0 || Length - 1 >= Span - Offset) {
      return nullptr;
    }
    // A GUID HOB too short to hold its name is skipped unread.
    if (Header.HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        Length >= sizeof(EFI_HOB_GUID_TYPE) &&
        GuidStoredAt(List + Offset + offsetof(EFI_HOB_GUID_TYPE, Name), Guid)) {
      return reinterpret_cast<const EFI_HOB_GUID_TYPE*>(List + Offset);
    }
    Offset += Length;
  }
  return nullptr;
}
