// The language list of a registered package list.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// A pool copy of the package list's ';'-separated ASCII language tags, which the caller releases
// with PoolRelease; null when the list has none, the database refuses or memory is short.
[[nodiscard]] CHAR8* GetPackageLanguages(EFI_HII_HANDLE HiiHandle);
