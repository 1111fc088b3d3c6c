// The rewrite of one string package: one string's text replaced, and new string blocks added in
// front of the END block, so that they take the ids that follow the package's highest.
#pragma once

#include "Library/UefiHiiLib/HiiStringPackageScan.h"

// Writes into Out (OutCapacity bytes) a copy of the string package Package, as ScanStringPackage
// described it in Layout, in which
//   - the wanted id's block is replaced by the EFI_HII_SIBT_STRING_UCS2 block of ReplacementText
//     (null: no replacement; the wanted block is then copied as it stands), and
//   - AppendedSize bytes of whole string blocks from AppendedBlocks stand in front of END,
// and sets the copy's 24-bit length. Gives the copy's length in *Written.
//
// EFI_SUCCESS: the copy is in Out.
// EFI_UNSUPPORTED: a replacement is asked for, but the wanted id has no EFI_HII_SIBT_STRING_UCS2
//   block of its own (it lies in a SKIP, in a block of several strings, or beyond the package).
// EFI_BAD_BUFFER_SIZE: the copy would not fit OutCapacity or the 24-bit package length.
[[nodiscard]] EFI_STATUS UpdateStringPackage(const UINT8* Package,
                                             const StringPackageLayout& Layout,
                                             const CHAR16* ReplacementText,
                                             const UINT8* AppendedBlocks, UINTN AppendedSize,
                                             UINT8* Out, UINTN OutCapacity, UINTN* Written);
