// The language list of a registered package list, fetched with two-call sizing.
#include "Library/UefiHiiLib/HiiLanguage.h"

#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/Pool.h"

CHAR8* GetPackageLanguages(EFI_HII_HANDLE HiiHandle) {
  ASSERT_NOT_NULL(HiiHandle);

  // The sizing call gets a real (if empty) buffer: some string services refuse a null one even
  // with a size of 0.
  CHAR8 SizingBuffer[1] = {0};
  UINTN LanguagesSize = 0;
  EFI_STATUS Status = gHiiString->GetLanguages(gHiiString, HiiHandle, SizingBuffer, &LanguagesSize);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }

  // One zero byte beyond the reported size keeps the list terminated even when the service
  // fills every byte it was given without a NUL; callers walk it up to the terminator.
  if (LanguagesSize == ~UINTN{0}) {
    return nullptr;
  }
  CHAR8* Languages = static_cast<CHAR8*>(PoolAllocateZeroed(LanguagesSize + 1));
  if (Languages == nullptr) {
    return nullptr;
  }
  // No second attempt, even when the list grew in between.
  Status = gHiiString->GetLanguages(gHiiString, HiiHandle, Languages, &LanguagesSize);
  if (EFI_ERROR(Status)) {
    PoolRelease(Languages);
    return nullptr;
  }
  return Languages;
}
