// One form package, rewritten with a new section behind its start label.
#include "Library/UefiHiiLib/HiiFormPackageUpdate.h"

#include "Library/UefiHiiLib/HiiOpCodeBuffer.h"
#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Platform/Debug/Debug.h"
#include "Platform/LinkTimeInlining.h"
#include "Platform/MemoryOps.h"

namespace {

using HiiStoredFields::OpCodeLength;

constexpr UINTN FORM_SET_GUID_OFFSET = offsetof(EFI_IFR_FORM_SET, Guid);
constexpr UINTN FORM_ID_OFFSET = offsetof(EFI_IFR_FORM, FormId);
static_assert(offsetof(EFI_IFR_FORM_MAP, FormId) == FORM_ID_OFFSET);

constexpr UINT32 PACKAGE_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr UINT8 OPCODE_HEADER_SIZE = sizeof(EFI_IFR_OP_HEADER);

// The opcode at Offset has a readable header, is at least a header long and ends inside the
// package. Offsets stay below 2^24 + 2^7, so the sums cannot wrap.
[[nodiscard]] bool OpCodeFits(const UINT8* Package, UINT32 Offset, UINT32 PackageLength) {
  if (Offset + OPCODE_HEADER_SIZE > PackageLength) {
    return false;
  }
  const UINT8 Length = OpCodeLength(Package + Offset);
  return Length >= OPCODE_HEADER_SIZE && Offset + Length <= PackageLength;
}

// Both 7-bit lengths equal and every byte of the anchor, its scope bit included, equal.
[[nodiscard]] bool MatchesAnchor(const UINT8* OpCode, const UINT8* Anchor) {
  const UINT8 Length = OpCodeLength(Anchor);
  return OpCodeLength(OpCode) == Length && MemEqual(OpCode, Anchor, Length);
}

// A form-set opcode too short to hold its GUID names no form set.
[[nodiscard]] bool NamesFormSet(const UINT8* OpCode, const EFI_GUID* FormSetGuid) {
  return OpCodeLength(OpCode) >= FORM_SET_GUID_OFFSET + sizeof(EFI_GUID) &&
         MemEqual(OpCode + FORM_SET_GUID_OFFSET, FormSetGuid, sizeof(EFI_GUID));
}

[[nodiscard]] bool NamesForm(const UINT8* OpCode, EFI_FORM_ID FormId) {
  if (OpCodeLength(OpCode) < FORM_ID_OFFSET + sizeof(EFI_FORM_ID)) {
    return false;
  }
  const EFI_FORM_ID Stored = static_cast<EFI_FORM_ID>(
      OpCode[FORM_ID_OFFSET] | (OpCode[FORM_ID_OFFSET + 1] << 8));
  return Stored == FormId;
}

// Checks the opcode at Offset and gives its length, or 0 when it does not fit the package.
// Inlined into the label search, which then keeps the package and its length in registers.
[[nodiscard]] ZORVANE_INLINED_AT_LINK UINT8 CheckedOpCodeLength(const UINT8* Package, UINT32 Offset,
                                                                UINT32 PackageLength) {
  return OpCodeFits(Package, Offset, PackageLength) ? OpCodeLength(Package + Offset) : 0;
}

// The section of the first start anchor inside form FormId of form set FormSetGuid (null: any):
// from behind that anchor up to the first end anchor after it, or, without an end anchor, the
// empty section behind the start anchor. One walk checks every opcode up to where it stops, the
// start anchor's search turning into the end anchor's once it is found. The flags change only at
// form-set, form and form-map opcodes; an END does not clear them, so a label behind a form's END
// but before the next form still belongs to it.
[[nodiscard]] EFI_STATUS FindSection(const UINT8* Package, UINT32 PackageLength,
                                     const EFI_GUID* FormSetGuid, EFI_FORM_ID FormId,
                                     const UINT8* StartAnchor, const UINT8* EndAnchor,
                                     UINT32* SectionStart, UINT32* SectionEnd) {
  bool InFormSet = FormSetGuid == nullptr;
  bool InForm = false;
  bool StartFound = false;
  const UINT8* Anchor = StartAnchor;
  for (UINT32 Offset = PACKAGE_HEADER_SIZE; Offset < PackageLength;) {
    const UINT8 Length = CheckedOpCodeLength(Package, Offset, PackageLength);
    if (Length == 0) {
      return EFI_INVALID_PARAMETER;
    }
    const UINT8* OpCode = Package + Offset;
    const UINT8 Kind = OpCode[offsetof(EFI_IFR_OP_HEADER, OpCode)];
    if (Kind == EFI_IFR_FORM_SET_OP && FormSetGuid != nullptr) {
      InFormSet = NamesFormSet(OpCode, FormSetGuid);
    } else if (Kind == EFI_IFR_FORM_OP || Kind == EFI_IFR_FORM_MAP_OP) {
      InForm = NamesForm(OpCode, FormId);
    }
    if ((StartFound || (InFormSet && InForm)) && MatchesAnchor(OpCode, Anchor)) {
      if (StartFound) {
        *SectionEnd = Offset;
        return EFI_SUCCESS;
      }
      *SectionStart = Offset + Length;
      *SectionEnd = Offset + Length;
      if (EndAnchor == nullptr) {
        return EFI_SUCCESS;
      }
      StartFound = true;
      Anchor = EndAnchor;
    }
    Offset += Length;
  }
  return EFI_NOT_FOUND;
}

}  // namespace

// A handle always holds its block, at least OPCODE_BUFFER_GROWTH bytes (HiiOpCodeBuffer.h), so the
// length byte can be read before anything is appended: the first opcode then counts only when
// it is a header long and lies within the used bytes, which also says those hold a header.
bool HoldsAnchor(OpCodeHandle Handle) {
  const UINT8 Length = OpCodeLength(Handle->Buffer);
  return Length >= OPCODE_HEADER_SIZE && Length <= Handle->Position;
}

EFI_STATUS UpdateFormPackage(const EFI_GUID* FormSetGuid, EFI_FORM_ID FormId,
                             const UINT8* FormPackage, OpCodeHandle StartOpCodeHandle,
                             OpCodeHandle EndOpCodeHandle, UINT8* OutPackage,
                             UINT32* Written) {
  // A package shorter than its header holds no opcode: the walk finds nothing in it.
  const UINT32 PackageLength = HiiStoredFields::PackageLength(FormPackage);

  // Everything strictly between the start label and the end label is dropped; the end label and
  // what follows it are kept. Without an end handle nothing is dropped.
  UINT32 SectionStart = 0;
  UINT32 SectionEnd = 0;
  const EFI_STATUS Status =
      FindSection(FormPackage, PackageLength, FormSetGuid, FormId, StartOpCodeHandle->Buffer,
                  EndOpCodeHandle != nullptr ? EndOpCodeHandle->Buffer : nullptr, &SectionStart,
                  &SectionEnd);
  if (Status != EFI_SUCCESS) {
    return Status;
  }

  // The package up to the section, the start handle's opcodes behind its anchor, the package from
  // the end label on: no more than the package and the handle's used size, which OutPackage
  // holds. The kept parts are below 2^24 together and the section below 2^32 (both callers
  // refuse a larger handle when they size their list), so the sum cannot wrap.
  const UINT8 StartAnchorLength = OpCodeLength(StartOpCodeHandle->Buffer);
  const UINTN Section = StartOpCodeHandle->Position - StartAnchorLength;
  const UINTN Behind = PackageLength - SectionEnd;
  // The header holds 24 bits of length (UEFI 2.10, section 33.3.1.2): a longer package would be
  // handed over with its length cut, ending in the middle of the section. It is refused, and
  // said so, since the caller is left with the form as it was.
  const UINTN NewLength = SectionStart + Behind + Section;
  const bool LengthFits = NewLength <= EFI_HII_PACKAGE_MAX_LENGTH;
  ZORVANE_ASSERT_TEXT(LengthFits, "form package over 16 MB");
  if (!LengthFits) {
    return EFI_BAD_BUFFER_SIZE;
  }
  CopyMem(OutPackage, FormPackage, SectionStart);
  CopyMem(OutPackage + SectionStart, StartOpCodeHandle->Buffer + StartAnchorLength, Section);
  CopyMem(OutPackage + SectionStart + Section, FormPackage + SectionEnd, Behind);
  HiiStoredFields::SetPackageLength(OutPackage, static_cast<UINT32>(NewLength));
  *Written = static_cast<UINT32>(NewLength);
  return EFI_SUCCESS;
}
