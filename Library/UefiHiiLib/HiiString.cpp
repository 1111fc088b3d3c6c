// Setting one text under one string id in every language of a language list.
#include "Library/UefiHiiLib/HiiString.h"

#include "Library/UefiHiiLib/HiiLanguage.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/MemoryOps.h"
#include "Platform/Pool.h"

namespace {

constexpr CHAR8 LANGUAGE_SEPARATOR = ';';

// A private, writable copy of the list, which the walk cuts into tags in place.
[[nodiscard]] CHAR8* CopyLanguageList(EFI_HII_HANDLE HiiHandle, const CHAR8* LanguageList) {
  if (LanguageList == nullptr) {
    return GetPackageLanguages(HiiHandle);
  }
  return static_cast<CHAR8*>(PoolAllocateCopy(AsciiStrLen(LanguageList) + 1, LanguageList));
}

}  // namespace

EFI_STRING_ID SetPageString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId,
                            const CHAR16* String, const CHAR8* LanguageList) {
  ASSERT_NOT_NULL(HiiHandle);
  ASSERT_NOT_NULL(String);

  CHAR8* Languages = CopyLanguageList(HiiHandle, LanguageList);
  if (Languages == nullptr) {
    return 0;
  }

  // A list without any tag ends in failure.
  EFI_STATUS Status = EFI_INVALID_PARAMETER;
  CHAR8* Current = Languages;
  while (*Current != '\0') {
    const CHAR8* Language = Current;
    while (*Current != '\0' && *Current != LANGUAGE_SEPARATOR) {
      ++Current;
    }
    if (*Current == LANGUAGE_SEPARATOR) {
      *Current = '\0';
      ++Current;
    }

    // The first language creates the string; the id the database assigns there names the same
    // string in every further language.
    if (StringId == 0) {
      Status = gHiiString->NewString(gHiiString, HiiHandle, &StringId, Language, nullptr, String,
                                     nullptr);
    } else {
      Status = gHiiString->SetString(gHiiString, HiiHandle, StringId, Language, String, nullptr);
    }
    if (EFI_ERROR(Status)) {
      break;
    }
  }

  PoolRelease(Languages);
  return EFI_ERROR(Status) ? 0 : StringId;
}
