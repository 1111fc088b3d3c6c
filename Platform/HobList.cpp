// The HOB list (PI 1.8, volume 3, chapter 5): found through the configuration table at start-up,
// searched for GUID extension HOBs afterwards.
#include "Platform/HobList.h"

#include "Platform/ConfigurationTable.h"
#include "Platform/Debug.h"
#include "Platform/Firmware.h"

void* mHobList = nullptr;

// A failed lookup is only reported (see InitializeBootServicesTable).
EFI_STATUS InitializeHobList() {
  const EFI_STATUS Status = LookupConfigurationTable(EFI_HOB_LIST_GUID, &mHobList);
  ASSERT_EFI_ERROR(Status);
  ASSERT_NOT_NULL(mHobList);
  return EFI_SUCCESS;
}

const EFI_HOB_GUID_TYPE* FindHobByGuid(const EFI_GUID& Guid) {
  const auto* Cursor = static_cast<const UINT8*>(mHobList);
  if (Cursor == nullptr) {
    return nullptr;
  }
  for (;;) {
    const auto* Header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(Cursor);
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      return nullptr;
    }
    // A length below the header's own size is malformed; walking on would never leave this HOB
    // (length 0) or would read inside it as if it were the next one.
    if (Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
      return nullptr;
    }
    // A GUID HOB too short to hold its name is skipped unread.
    if (Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        Header->HobLength >= sizeof(EFI_HOB_GUID_TYPE)) {
      const auto* GuidHob = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(Cursor);
      if (GuidsEqual(GuidHob->Name, Guid)) {
        return GuidHob;
      }
    }
    Cursor += Header->HobLength;
  }
}
