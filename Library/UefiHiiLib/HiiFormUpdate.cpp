// The form section update: export the package list, rewrite every form package that holds the
// named form's start label, and hand the new list back to the HII database.
//
// The exported list is checked before anything is rewritten: its length must cover its header
// and stay inside the exported buffer, and its packages (each at least a header long) must tile
// it exactly. A list that does not, or a form package whose opcodes do not tile it, ends the
// update with EFI_INVALID_PARAMETER and the database unchanged. The new list has room for every
// form package taking the new section, not only one.
#include "Library/UefiHiiLib/HiiFormPackageUpdate.h"
#include "Library/UefiHiiLib/HiiLib.h"
#include "Library/UefiHiiLib/HiiOpCodeBuffer.h"
#include "Library/UefiHiiLib/HiiPackageListExport.h"
#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/MemoryOps.h"
#include "Platform/Pool.h"

namespace {

constexpr UINT32 LIST_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINTN MAX_UINT32 = 0xFFFFFFFF;

// Each rewrite adds less than the start handle's used size; the list length is 32 bits. The
// product is exact: the export tiles its 32-bit length with packages of at least a header each,
// so it holds fewer than 2^30 form packages, and the first test keeps the section below 2^32.
[[nodiscard]] bool SizeNewList(const ExportedPackageList& Export, UINTN SectionSize,
                               UINTN* NewListSize) {
  if (SectionSize > MAX_UINT32 - Export.Length) {
    return false;
  }
  const UINTN Size = Export.Length + Export.FormPackages * SectionSize;
  if (Size > MAX_UINT32) {
    return false;
  }
  *NewListSize = Size;
  return true;
}

// Copies every package in its order into NewList, each form package rewritten in place where it
// holds the section, and gives the number of bytes written.
[[nodiscard]] EFI_STATUS RewritePackages(const ExportedPackageList& Export, const EFI_GUID* FormSetGuid,
                                         EFI_FORM_ID FormId, OpCodeHandle StartOpCodeHandle,
                                         OpCodeHandle EndOpCodeHandle, UINT8* NewList,
                                         UINTN* Written) {
  CopyMem(NewList, Export.Bytes, LIST_HEADER_SIZE);
  UINTN Size = LIST_HEADER_SIZE;
  bool Updated = false;
  for (UINT32 Offset = LIST_HEADER_SIZE; Offset < Export.Length;) {
    const UINT8* Package = Export.Bytes + Offset;
    const UINT32 PackageLength = HiiStoredFields::PackageLength(Package);
    Offset += PackageLength;

    // A form package that holds the section is written where it goes; any other is copied.
    // Either always has room: the list was sized as the export's length (its header and
    // packages, which tile it exactly) and the start handle's used size for every form package;
    // a copy takes its package, and a rewrite no more than its package and that.
    UINT8* Out = NewList + Size;
    EFI_STATUS Status = EFI_NOT_FOUND;
    UINT32 Written = PackageLength;  // a rewrite gives its own length
    if (HiiStoredFields::PackageType(Package) == EFI_HII_PACKAGE_FORMS) {
      Status = UpdateFormPackage(FormSetGuid, FormId, Package, StartOpCodeHandle, EndOpCodeHandle,
                                 Out, &Written);
    }
    if (Status == EFI_NOT_FOUND) {
      CopyMem(Out, Package, PackageLength);
    } else if (Status == EFI_SUCCESS) {
      Updated = true;
    } else {
      return Status;
    }
    Size += Written;
  }
  if (!Updated) {
    return EFI_NOT_FOUND;
  }
  *Written = Size;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS UpdateFormSection(EFI_HII_HANDLE HiiHandle, const EFI_GUID* FormSetGuid,
                             EFI_FORM_ID FormId, OpCodeHandle StartOpCodeHandle,
                             OpCodeHandle EndOpCodeHandle) {
  ASSERT_NOT_NULL(HiiHandle);
  ASSERT_NOT_NULL(StartOpCodeHandle);
  // A missing start handle, or a handle that does not begin with a whole opcode, gives nothing
  // to search for.
  if (StartOpCodeHandle == nullptr || !HoldsAnchor(StartOpCodeHandle) ||
      (EndOpCodeHandle != nullptr && !HoldsAnchor(EndOpCodeHandle))) {
    return EFI_INVALID_PARAMETER;
  }
  return UpdateAnchoredFormSection(HiiHandle, FormSetGuid, FormId, StartOpCodeHandle,
                                   EndOpCodeHandle);
}

EFI_STATUS UpdateAnchoredFormSection(EFI_HII_HANDLE HiiHandle, const EFI_GUID* FormSetGuid,
                                     EFI_FORM_ID FormId, OpCodeHandle StartOpCodeHandle,
                                     OpCodeHandle EndOpCodeHandle) {
  UINTN ExportSize = 0;
  EFI_STATUS Status =
      gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &ExportSize, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }

  ExportedPackageList Export;
  UINT8* NewList = nullptr;
  UINTN NewListSize = 0;
  Status = ExportPackageListCopy(HiiHandle, ExportSize, &Export);
  if (!EFI_ERROR(Status) && !SizeNewList(Export, StartOpCodeHandle->Position, &NewListSize)) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  if (!EFI_ERROR(Status)) {
    NewList = static_cast<UINT8*>(PoolAllocateZeroed(NewListSize));
    if (NewList == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    }
  }
  UINTN Written = 0;
  if (!EFI_ERROR(Status)) {
    Status = RewritePackages(Export, FormSetGuid, FormId, StartOpCodeHandle, EndOpCodeHandle,
                             NewList, &Written);
  }
  if (!EFI_ERROR(Status)) {
    HiiStoredFields::WriteUint32(NewList + HiiStoredFields::PACKAGE_LIST_LENGTH_OFFSET,
                                 static_cast<UINT32>(Written));
    Status = gHiiDatabase->UpdatePackageList(
        gHiiDatabase, HiiHandle, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(NewList));
  }

  ReleaseExportedPackageList(&Export);
  if (NewList != nullptr) {
    PoolRelease(NewList);
  }
  return Status;
}
