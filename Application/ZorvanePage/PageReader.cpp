/*
 * Finds the processor page's package list in the HII database and copies out its title, prompt ids
 * and strings. ReadPageForm lists the handles, exports each list into pool memory and passes the
 * first one with the page's GUID to ReadForm, which walks it twice: once to count the statements,
 * once to store their prompts. WalkPackageList steps over packages and WalkFormPackage over
 * opcodes, both checking lengths before they advance. ReadPageText then fetches single strings by
 * id through the handle found. Results live in pool memory until the matching release function is
 * called.
 */
#include "Application/ZorvanePage/PageReader.h"

#include "Cpu/Dxe/Zorvane/Include/ZorvanePageIdentity.h"
#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Platform/Uefi/HiiIfr.h"

namespace zorvane::page {
namespace {

// Every statement (UEFI 2.10, section 33.3.8.3.3): the header, then Prompt and Help.
constexpr UINTN kStatementPromptOffset = sizeof(EFI_IFR_OP_HEADER);
// Header of 2 bytes, two string ids of 2 and one flags byte: 7 in all.
constexpr UINTN kSubtitleLength = sizeof(EFI_IFR_OP_HEADER) + 2 * sizeof(EFI_STRING_ID) + 1;

void* Allocate(const PageServices& Services, UINTN Size) {
  void* Buffer = nullptr;
  if (EFI_ERROR(Services.BootServices->AllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

void Release(const PageServices& Services, void* Buffer) {
  if (Buffer != nullptr) {
    Services.BootServices->FreePool(Buffer);
  }
}

// Built from single bytes, low byte first, because opcode fields may lie at odd addresses.
UINT16 Read16(const UINT8* Bytes) { return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8)); }

// Walks one form package's IFR, following the scopes so that only statements inside the page's
// form set count. Counts them into Form->StatementCount and, when Prompts is given, stores their
// prompts there (it has room for the count of an earlier walk).
void WalkFormPackage(const UINT8* Package, UINT32 PackageLength, PageForm* Form,
                     EFI_STRING_ID* Prompts) {
  // Number of scopes open at the current opcode.
  UINTN Depth = 0;
  UINTN FormSetScope = 0;  // 0: not inside the page's form set
  UINT32 Offset = sizeof(EFI_HII_PACKAGE_HEADER);
  while (Offset + sizeof(EFI_IFR_OP_HEADER) <= PackageLength) {
    const UINT8* OpCode = Package + Offset;
    const UINT8 Length = OpCode[1] & EFI_IFR_LENGTH_MASK;
    const bool Scope = (OpCode[1] & EFI_IFR_SCOPE_BIT) != 0;
    // A length below the header's would let the walk stall on the same opcode, and one past the
    // package would read beyond it. Statements counted so far stay in Form.
    if (Length < sizeof(EFI_IFR_OP_HEADER) || Offset + Length > PackageLength) {
      Form->Problem = "bad-opcode-length";
      return;
    }
    switch (OpCode[0]) {
      case EFI_IFR_FORM_SET_OP:
        if (Length >= sizeof(EFI_IFR_FORM_SET) &&
            GuidStoredAt(OpCode + offsetof(EFI_IFR_FORM_SET, Guid), ProcessorFormSetGuid)) {
          Form->Title = Read16(OpCode + offsetof(EFI_IFR_FORM_SET, FormSetTitle));
          // The form set's own scope opens only after the switch, so its contents sit one level
          // deeper. At Depth 0 this becomes 1: a statement in a form at depth 2 counts, and the
          // END that brings Depth back to 0 leaves the form set.
          FormSetScope = Depth + 1;
        }
        break;
      case EFI_IFR_TEXT_OP:
      case EFI_IFR_SUBTITLE_OP: {
        const UINTN Minimum = OpCode[0] == EFI_IFR_TEXT_OP ? sizeof(EFI_IFR_TEXT) : kSubtitleLength;
        // A statement too short for its type is skipped without setting Problem. Both walks apply
        // this same test, so the second stores exactly as many prompts as the first counted.
        if (FormSetScope != 0 && Depth >= FormSetScope && Length >= Minimum) {
          if (Prompts != nullptr) {
            Prompts[Form->StatementCount] = Read16(OpCode + kStatementPromptOffset);
          }
          ++Form->StatementCount;
        }
        break;
      }
      case EFI_IFR_END_OP:
        if (Depth > 0) {
          --Depth;
        }
        if (FormSetScope != 0 && Depth < FormSetScope) {
          FormSetScope = 0;
        }
        break;
      default:
        break;
    }
    // Raised after the switch, so an opcode is judged by the depth it stands in, not the one it
    // opens.
    if (Scope) {
      ++Depth;
    }
    Offset += Length;
  }
}

// Walks every form package of an exported list (UEFI 2.10, section 33.3.1).
void WalkPackageList(const UINT8* List, UINTN Size, PageForm* Form, EFI_STRING_ID* Prompts) {
  UINT32 ListLength = HiiStoredFields::ReadUint32(List + HiiStoredFields::PACKAGE_LIST_LENGTH_OFFSET);
  // The stored length is cut to the bytes really exported, so the walk stays inside the buffer.
  if (ListLength > Size) {
    Form->Problem = "bad-package-length";
    ListLength = static_cast<UINT32>(Size);
  }
  // Restarts the count for each walk; it then runs on across all form packages of the list, and
  // serves as the index into Prompts.
  Form->StatementCount = 0;
  UINT32 Offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (Offset + sizeof(EFI_HII_PACKAGE_HEADER) <= ListLength) {
    const auto* Header = reinterpret_cast<const EFI_HII_PACKAGE_HEADER*>(List + Offset);
    const UINT32 Length = Header->Length();
    // The loop condition keeps Offset below ListLength, so the subtraction cannot wrap.
    if (Length < sizeof(EFI_HII_PACKAGE_HEADER) || Length > ListLength - Offset) {
      Form->Problem = "bad-package-length";
      return;
    }
    if (Header->Type == EFI_HII_PACKAGE_END) {
      return;
    }
    if (Header->Type == EFI_HII_PACKAGE_FORMS) {
      WalkFormPackage(List + Offset, Length, Form, Prompts);
    }
    Offset += Length;
  }
}

// Exports one package list into pool memory; null when it cannot.
UINT8* ExportList(const PageServices& Services, EFI_HII_HANDLE Handle, UINTN* Size) {
  *Size = 0;
  // The call without a buffer only asks for the size, so "too small" is the expected answer. A
  // list shorter than its own header is turned away, because callers read the header's fields
  // unchecked.
  if (Services.Database->ExportPackageLists(Services.Database, Handle, Size, nullptr) !=
      EFI_BUFFER_TOO_SMALL || *Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    return nullptr;
  }
  auto* List = static_cast<UINT8*>(Allocate(Services, *Size));
  if (List != nullptr &&
      EFI_ERROR(Services.Database->ExportPackageLists(
          Services.Database, Handle, Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List)))) {
    Release(Services, List);
    return nullptr;
  }
  return List;
}

// Reads the page's form out of an exported list: counts, allocates, then stores the prompts.
EFI_STATUS ReadForm(const PageServices& Services, const UINT8* List, UINTN Size, PageForm* Form) {
  WalkPackageList(List, Size, Form, nullptr);
  const UINTN Count = Form->StatementCount;
  // Without statements nothing is allocated and Prompts stays null.
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  Form->Prompts = static_cast<EFI_STRING_ID*>(Allocate(Services, Count * sizeof(EFI_STRING_ID)));
  if (Form->Prompts == nullptr) {
    // Keeps the count from promising entries that a null Prompts does not have.
    Form->StatementCount = 0;
    return EFI_OUT_OF_RESOURCES;
  }
  WalkPackageList(List, Size, Form, Form->Prompts);
  return EFI_SUCCESS;
}

}  // namespace

// Overwrites Form without freeing its old Prompts, so a filled form must go through
// ReleasePageForm first. On EFI_OUT_OF_RESOURCES Handle may already be set.
EFI_STATUS ReadPageForm(const PageServices& Services, PageForm* Form) {
  *Form = PageForm{};
  UINTN HandlesSize = 0;
  EFI_STATUS Status = Services.Database->ListPackageLists(Services.Database, EFI_HII_PACKAGE_FORMS,
                                                         nullptr, &HandlesSize, nullptr);
  if (Status == EFI_NOT_FOUND) {
    return EFI_NOT_FOUND;
  }
  if (Status != EFI_BUFFER_TOO_SMALL) {
    Form->Problem = "list-error";
    return EFI_NOT_FOUND;
  }
  auto* Handles = static_cast<EFI_HII_HANDLE*>(Allocate(Services, HandlesSize));
  if (Handles == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = Services.Database->ListPackageLists(Services.Database, EFI_HII_PACKAGE_FORMS, nullptr,
                                               &HandlesSize, Handles);
  if (EFI_ERROR(Status)) {
    Release(Services, Handles);
    Form->Problem = "list-error";
    return EFI_NOT_FOUND;
  }
  Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < HandlesSize / sizeof(EFI_HII_HANDLE); ++Index) {
    UINTN Size = 0;
    UINT8* List = ExportList(Services, Handles[Index], &Size);
    if (List == nullptr) {
      // A list that cannot be exported is passed over without setting Problem; the search goes on
      // with the next handle.
      continue;
    }
    // An exported list begins with its package list GUID. Later matches are only counted, so
    // PackageLists above 1 reveals duplicates.
    if (GuidStoredAt(List, ProcessorFormSetGuid)) {
      ++Form->PackageLists;
      if (Form->Handle == nullptr) {
        Form->Handle = Handles[Index];
        Status = ReadForm(Services, List, Size, Form);
      }
    }
    // The prompts were copied out, so nothing in Form points into the exported list.
    Release(Services, List);
  }
  Release(Services, Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return Form->Handle == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// Resetting the form makes a second call harmless, as Release skips null.
void ReleasePageForm(const PageServices& Services, PageForm* Form) {
  Release(Services, Form->Prompts);
  *Form = PageForm{};
}

EFI_STATUS ReadPageText(const PageServices& Services, EFI_HII_HANDLE Page, const CHAR8* Language,
                        EFI_STRING_ID Id, CHAR16** Text) {
  *Text = nullptr;
  if (Id == 0) {
    return EFI_NOT_FOUND;
  }
  // A one-character probe: an empty string fits it, anything longer asks for its size.
  CHAR16 Probe = 0;
  UINTN Size = sizeof(Probe);
  EFI_STATUS Status =
      Services.Strings->GetString(Services.Strings, Language, Page, Id, &Probe, &Size, nullptr);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    // A smaller size would make the index of the last character below wrap around.
    if (Size < sizeof(CHAR16)) {
      return EFI_PROTOCOL_ERROR;
    }
    auto* Buffer = static_cast<CHAR16*>(Allocate(Services, Size));
    if (Buffer == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Status =
        Services.Strings->GetString(Services.Strings, Language, Page, Id, Buffer, &Size, nullptr);
    if (EFI_ERROR(Status)) {
      Release(Services, Buffer);
      return Status;
    }
    // Size counts bytes including the NUL: 12 bytes are 6 characters, so index 5 is overwritten.
    Buffer[Size / sizeof(CHAR16) - 1] = 0;  // the firmware's NUL, kept even if it left none
    *Text = Buffer;
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Even an empty string gets its own buffer, so that the caller can release each successful
  // result the same way.
  auto* Buffer = static_cast<CHAR16*>(Allocate(Services, sizeof(CHAR16)));
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Buffer[0] = 0;
  *Text = Buffer;
  return EFI_SUCCESS;
}

void ReleasePageText(const PageServices& Services, CHAR16* Text) { Release(Services, Text); }

}  // namespace zorvane::page
