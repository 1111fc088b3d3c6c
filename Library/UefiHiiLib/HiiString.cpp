// Setting one text under one string id in every language of a language list.
#include "Library/UefiHiiLib/HiiString.h"

#include "Library/UefiHiiLib/HiiLanguage.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/LinkTimeInlining.h"
#include "Platform/MemoryOps.h"
#include "Platform/Pool.h"

namespace {

// SetPageString's work, without the reports of its arguments: one copy for every caller,
// kept out of line.
EFI_STRING_ID SetInEveryLanguage(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId,
                                 const CHAR16* String, const CHAR8* LanguageList);

}  // namespace

// Inlined where it is called, the reports with it: a caller that knows its handle and text
// are there then carries none of them. The reports come first, in the order of the arguments,
// before any language is fetched.
ZORVANE_INLINED_AT_LINK EFI_STRING_ID SetPageString(EFI_HII_HANDLE HiiHandle,
                                                    EFI_STRING_ID StringId, const CHAR16* String,
                                                    const CHAR8* LanguageList) {
  ASSERT_NOT_NULL(HiiHandle);
  ASSERT_NOT_NULL(String);
  return SetInEveryLanguage(HiiHandle, StringId, String, LanguageList);
}

namespace {

constexpr CHAR8 LANGUAGE_SEPARATOR = ';';

// A private, writable copy of the list, which the walk cuts into tags in place.
[[nodiscard]] CHAR8* CopyLanguageList(EFI_HII_HANDLE HiiHandle, const CHAR8* LanguageList) {
  if (LanguageList == nullptr) {
    return GetPackageLanguages(HiiHandle);
  }
  return static_cast<CHAR8*>(PoolAllocateCopy(AsciiStrLen(LanguageList) + 1, LanguageList));
}

[[gnu::noinline]] EFI_STRING_ID SetInEveryLanguage(EFI_HII_HANDLE HiiHandle,
                                                   EFI_STRING_ID StringId, const CHAR16* String,
                                                   const CHAR8* LanguageList) {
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

}  // namespace
