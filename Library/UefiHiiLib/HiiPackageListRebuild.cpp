#include "Library/UefiHiiLib/HiiPackageListRebuild.h"

#include "Library/UefiHiiLib/HiiFormPackageUpdate.h"
#include "Library/UefiHiiLib/HiiOpCodeBuffer.h"
#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Library/UefiHiiLib/HiiStringBlockWrite.h"
#include "Library/UefiHiiLib/HiiStringPackageUpdate.h"
#include "Platform/MemoryOps.h"
#include "Platform/Pool.h"

namespace {

constexpr UINT32 LIST_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINT64 MAX_LIST_LENGTH = 0xFFFFFFFF;

// Room for every string package taking the change (its replacement block at most adds its own size)
// and every form package taking the whole start handle. The list length is 32 bits; the terms are
// bounded far below 2^64 (a 32-bit length, package counts below 2^30, sizes below 2^25 or a
// handle's used size), so the sum is exact before it is compared.
[[nodiscard]] bool SizeNewList(const ExportedPackageList& Export,
                               const StringPackagesChange& Strings, UINTN ReplacementSize,
                               UINTN SectionSize, UINTN* Size) {
  if (Strings.AppendedSize > EFI_HII_PACKAGE_MAX_LENGTH ||
      ReplacementSize > EFI_HII_PACKAGE_MAX_LENGTH || SectionSize > MAX_LIST_LENGTH) {
    return false;
  }
  const UINT64 StringGrowth =
      static_cast<UINT64>(Export.StringPackages) * (Strings.AppendedSize + ReplacementSize);
  const UINT64 FormGrowth = static_cast<UINT64>(Export.FormPackages) * SectionSize;
  if (Export.StringPackages > MAX_LIST_LENGTH || Export.FormPackages > MAX_LIST_LENGTH ||
      StringGrowth > MAX_LIST_LENGTH || FormGrowth > MAX_LIST_LENGTH) {
    return false;
  }
  const UINT64 Total = Export.Length + StringGrowth + FormGrowth;
  if (Total > MAX_LIST_LENGTH) {
    return false;
  }
  *Size = static_cast<UINTN>(Total);
  return true;
}

[[nodiscard]] EFI_STATUS WriteStringPackage(const UINT8* Package,
                                            const StringPackagesChange& Strings, UINT8* Out,
                                            UINTN Room, UINTN* Written) {
  StringPackageLayout Layout;
  const EFI_STATUS Status = ScanStringPackage(Package, Strings.ReplacedId, &Layout);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return UpdateStringPackage(Package, Layout, Strings.ReplacementText, Strings.AppendedBlocks,
                             Strings.AppendedSize, Out, Room, Written);
}

// Gives EFI_NOT_FOUND, with nothing written, when the package does not hold the section. The list
// was sized with the whole start handle for every form package, so the rewrite always has room.
[[nodiscard]] EFI_STATUS WriteFormPackage(const UINT8* Package, const FormSectionChange& Form,
                                          UINT8* Out, UINTN* Written) {
  UINT32 Rewritten = 0;
  const EFI_STATUS Status =
      UpdateFormPackage(Form.FormSetGuid, Form.FormId, Package, Form.StartOpCodeHandle,
                        Form.EndOpCodeHandle, Out, &Rewritten);
  if (Status == EFI_SUCCESS) {
    *Written = Rewritten;
  }
  return Status;
}

// Writes one package of the export at Out: a string package with the string change, a form
// package with the section update where it holds the section, and every other package (a form
// package without the section among them) as it stands.
[[nodiscard]] EFI_STATUS WritePackage(const UINT8* Package, const StringPackagesChange& Strings,
                                      const FormSectionChange& Form, UINT8* Out, UINTN Room,
                                      UINTN* Written, bool* FormRewritten) {
  const UINT8 Type = HiiStoredFields::PackageType(Package);
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (Type == EFI_HII_PACKAGE_STRINGS) {
    Status = WriteStringPackage(Package, Strings, Out, Room, Written);
  } else if (Type == EFI_HII_PACKAGE_FORMS) {
    Status = WriteFormPackage(Package, Form, Out, Written);
    *FormRewritten = Status == EFI_SUCCESS;
  }
  if (Status != EFI_NOT_FOUND) {
    return Status;
  }
  const UINT32 PackageLength = HiiStoredFields::PackageLength(Package);
  if (PackageLength > Room) {
    return EFI_BAD_BUFFER_SIZE;
  }
  CopyMem(Out, Package, PackageLength);
  *Written = PackageLength;
  return EFI_SUCCESS;
}

// Writes every package of the export behind the list header at NewList, in order; Size is the
// list's length so far, the header included.
[[nodiscard]] EFI_STATUS WritePackages(const ExportedPackageList& Export,
                                       const StringPackagesChange& Strings,
                                       const FormSectionChange& Form, UINT8* NewList,
                                       UINTN Capacity, UINTN* Size,
                                       UINTN* FormPackagesRewritten) {
  for (UINT32 Offset = LIST_HEADER_SIZE; Offset < Export.Length;) {
    const UINT8* Package = Export.Bytes + Offset;
    Offset += HiiStoredFields::PackageLength(Package);
    UINTN Written = 0;
    bool FormRewritten = false;
    const EFI_STATUS Status = WritePackage(Package, Strings, Form, NewList + *Size,
                                           Capacity - *Size, &Written, &FormRewritten);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    *Size += Written;
    *FormPackagesRewritten += FormRewritten ? 1 : 0;
  }
  return EFI_SUCCESS;
}

[[nodiscard]] bool HoldAnchors(const FormSectionChange& Form) {
  return Form.StartOpCodeHandle != nullptr && HoldsAnchor(Form.StartOpCodeHandle) &&
         (Form.EndOpCodeHandle == nullptr || HoldsAnchor(Form.EndOpCodeHandle));
}

}  // namespace

EFI_STATUS RebuildPackageList(const ExportedPackageList& Export,
                              const StringPackagesChange& Strings, const FormSectionChange& Form,
                              RebuiltPackageList* Rebuilt) {
  if (!HoldAnchors(Form)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN ReplacementSize =
      Strings.ReplacementText == nullptr ? 0 : Ucs2StringBlockSize(Strings.ReplacementText);
  UINTN Capacity = 0;
  if (!SizeNewList(Export, Strings, ReplacementSize, Form.StartOpCodeHandle->Position, &Capacity)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  auto* NewList = static_cast<UINT8*>(PoolAllocate(Capacity));
  if (NewList == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  CopyMem(NewList, Export.Bytes, LIST_HEADER_SIZE);
  UINTN Size = LIST_HEADER_SIZE;
  UINTN FormPackagesRewritten = 0;
  const EFI_STATUS Status =
      WritePackages(Export, Strings, Form, NewList, Capacity, &Size, &FormPackagesRewritten);
  if (EFI_ERROR(Status)) {
    PoolRelease(NewList);
    return Status;
  }

  HiiStoredFields::WriteUint32(NewList + HiiStoredFields::PACKAGE_LIST_LENGTH_OFFSET,
                               static_cast<UINT32>(Size));
  Rebuilt->Bytes = NewList;
  Rebuilt->Length = static_cast<UINT32>(Size);
  Rebuilt->FormPackagesRewritten = FormPackagesRewritten;
  return EFI_SUCCESS;
}
