#include "Library/UefiHiiLib/HiiStringPackageUpdate.h"

#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Library/UefiHiiLib/HiiStringBlockWrite.h"
#include "Platform/MemoryOps.h"

namespace {

constexpr UINTN END_BLOCK_SIZE = 1;

}  // namespace

EFI_STATUS UpdateStringPackage(const UINT8* Package, const StringPackageLayout& Layout,
                               const CHAR16* ReplacementText, const UINT8* AppendedBlocks,
                               UINTN AppendedSize, UINT8* Out, UINTN OutCapacity, UINTN* Written) {
  // Without a replacement the wanted block is an empty stretch at the END block.
  UINTN ReplacedOffset = Layout.EndOffset;
  UINTN ReplacedSize = 0;
  UINTN ReplacementSize = 0;
  if (ReplacementText != nullptr) {
    if (Layout.WantedBlockType != EFI_HII_SIBT_STRING_UCS2 || Layout.WantedSize == 0) {
      return EFI_UNSUPPORTED;
    }
    ReplacedOffset = Layout.WantedOffset;
    ReplacedSize = Layout.WantedSize;
    ReplacementSize = Ucs2StringBlockSize(ReplacementText);
  }

  // Every term is below 2^24 but AppendedSize and ReplacementSize, which are checked first.
  const UINTN Kept = Layout.Length - ReplacedSize;
  if (AppendedSize > EFI_HII_PACKAGE_MAX_LENGTH || ReplacementSize > EFI_HII_PACKAGE_MAX_LENGTH ||
      Kept + ReplacementSize + AppendedSize > EFI_HII_PACKAGE_MAX_LENGTH) {
    return EFI_BAD_BUFFER_SIZE;
  }
  const UINTN NewLength = Kept + ReplacementSize + AppendedSize;
  if (NewLength > OutCapacity) {
    return EFI_BAD_BUFFER_SIZE;
  }

  // Header and blocks up to the replaced one; its replacement; the blocks behind it up to END; the
  // new blocks; END.
  UINT8* Cursor = Out;
  CopyMem(Cursor, Package, ReplacedOffset);
  Cursor += ReplacedOffset;
  if (ReplacementText != nullptr) {
    Cursor += WriteUcs2StringBlock(Cursor, ReplacementText);
  }
  const UINTN Behind = ReplacedOffset + ReplacedSize;
  CopyMem(Cursor, Package + Behind, Layout.EndOffset - Behind);
  Cursor += Layout.EndOffset - Behind;
  if (AppendedSize != 0) {
    CopyMem(Cursor, AppendedBlocks, AppendedSize);
    Cursor += AppendedSize;
  }
  CopyMem(Cursor, Package + Layout.EndOffset, END_BLOCK_SIZE);
  Cursor += END_BLOCK_SIZE;

  HiiStoredFields::SetPackageLength(Out, static_cast<UINT32>(NewLength));
  *Written = NewLength;
  return EFI_SUCCESS;
}
