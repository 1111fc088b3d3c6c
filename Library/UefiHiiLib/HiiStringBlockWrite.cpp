/*
 * Sizes and fills a string block in two separate steps; the writer checks no capacity, so callers
 * must size first.
 */
#include "Library/UefiHiiLib/HiiStringBlockWrite.h"

#include "Platform/MemoryOps.h"
#include "Platform/Uefi/HiiPackages.h"

namespace {

constexpr UINTN BLOCK_TYPE_SIZE = 1;
constexpr UINTN UCS2_UNIT = 2;

}  // namespace

UINTN Ucs2StringBlockSize(const CHAR16* Text) {
  // "AB" takes 1 + (2 + 1) * 2 = 7 bytes.
  return BLOCK_TYPE_SIZE + (WideStrLen(Text) + 1) * UCS2_UNIT;
}

UINTN WriteUcs2StringBlock(UINT8* Block, const CHAR16* Text) {
  UINT8* Out = Block;
  *Out++ = EFI_HII_SIBT_STRING_UCS2;
  for (const CHAR16* Character = Text;; ++Character) {
    *Out++ = static_cast<UINT8>(*Character);
    *Out++ = static_cast<UINT8>(*Character >> 8);
    // Tested after the store, so the NUL is written too, even for empty text.
    if (*Character == u'\0') {
      break;
    }
  }
  return static_cast<UINTN>(Out - Block);
}
