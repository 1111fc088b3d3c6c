// Setting one text under one string id in every language of a package list.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// Stores String under StringId in every language of LanguageList (ASCII tags separated by ';';
// null: every language of the package list). With StringId 0 a new id is created in the first
// language and used for the others. Gives the id, or 0 when any language failed.
EFI_STRING_ID SetPageString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId,
                            const CHAR16* String, const CHAR8* LanguageList);
