// The rewrite of one form package for UpdateFormSection.
#pragma once

#include "Library/UefiHiiLib/HiiLib.h"

// True when the handle begins with a whole opcode that can serve as an anchor.
[[nodiscard]] bool HoldsAnchor(OpCodeHandle Handle);

// Writes into OutPackage a copy of FormPackage in which the opcodes
// behind the first start anchor of form FormId in form set FormSetGuid (null: any) are replaced
// up to the end anchor (or, without an end handle, preceded) by StartOpCodeHandle's opcodes
// behind its anchor. The package must lie whole in readable memory; its opcodes are checked up to
// the end label (or the start label without an end handle) before anything is written.
// OutPackage has room for FormPackage's length and StartOpCodeHandle's used size together: the
// rewrite drops its start anchor and what lay between the labels, so it never needs more. Both
// callers size their new list so (a share of the start handle for each form package counted).
//
// EFI_SUCCESS: the rewritten package is in OutPackage, its length in *Written.
// EFI_NOT_FOUND: no form set, form, start label or end label behind it (a package shorter than
//   its header holds none); nothing to rewrite.
// EFI_INVALID_PARAMETER: an opcode length of less than a header, or one running past the
//   package end: the package cannot be walked.
// EFI_BAD_BUFFER_SIZE: the rewritten package would not fit a 24-bit length.
[[nodiscard]] EFI_STATUS UpdateFormPackage(const EFI_GUID* FormSetGuid, EFI_FORM_ID FormId,
                                           const UINT8* FormPackage,
                                           OpCodeHandle StartOpCodeHandle,
                                           OpCodeHandle EndOpCodeHandle, UINT8* OutPackage,
                                           UINT32* Written);
