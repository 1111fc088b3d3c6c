// Writing EFI_HII_SIBT_STRING_UCS2 blocks (UEFI 2.10, section 33.3.6.2): the block type, then the
// text as NUL-terminated UCS-2, little-endian, at any alignment.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// The size of the block that holds Text.
[[nodiscard]] UINTN Ucs2StringBlockSize(const CHAR16* Text);

// Writes the block of Text at Block and gives its size (Ucs2StringBlockSize(Text)).
UINTN WriteUcs2StringBlock(UINT8* Block, const CHAR16* Text);
