// Exporting one package list into pool memory, and the check of its package tiling.
#include "Library/UefiHiiLib/HiiPackageListExport.h"

#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Platform/Firmware.h"
#include "Platform/LinkTimeInlining.h"
#include "Platform/Pool.h"

namespace {

constexpr UINT32 LIST_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINT32 PACKAGE_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_HEADER);

// Exports into a block of the size the sizing export reported, and once more into a larger one if
// the list grew in between. There is no further attempt.
[[nodiscard]] EFI_STATUS ExportInto(EFI_HII_HANDLE HiiHandle, UINTN Size,
                                    ExportedPackageList* Export) {
  for (UINTN Attempt = 0; Attempt < 2; ++Attempt) {
    ReleaseExportedPackageList(Export);
    Export->Bytes = static_cast<UINT8*>(PoolAllocate(Size));
    if (Export->Bytes == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Export->Capacity = Size;
    const EFI_STATUS Status = gHiiDatabase->ExportPackageLists(
        gHiiDatabase, HiiHandle, &Size,
        reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(Export->Bytes));
    if (Status != EFI_BUFFER_TOO_SMALL) {
      return Status;
    }
  }
  return EFI_BUFFER_TOO_SMALL;
}

// The list length must cover the header and lie inside the export, and the packages must tile it;
// counts the form and string packages on the way.
[[nodiscard]] EFI_STATUS CheckPackageTiling(ExportedPackageList* Export) {
  if (Export->Capacity < LIST_HEADER_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT32 Length =
      HiiStoredFields::ReadUint32(Export->Bytes + HiiStoredFields::PACKAGE_LIST_LENGTH_OFFSET);
  if (Length < LIST_HEADER_SIZE || Length > Export->Capacity) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN FormPackages = 0;
  UINTN StringPackages = 0;
  for (UINT32 Offset = LIST_HEADER_SIZE; Offset < Length;) {
    if (Length - Offset < PACKAGE_HEADER_SIZE) {
      return EFI_INVALID_PARAMETER;
    }
    const UINT8* Package = Export->Bytes + Offset;
    const UINT32 PackageLength = HiiStoredFields::PackageLength(Package);
    if (PackageLength < PACKAGE_HEADER_SIZE || PackageLength > Length - Offset) {
      return EFI_INVALID_PARAMETER;
    }
    const UINT8 Type = HiiStoredFields::PackageType(Package);
    if (Type == EFI_HII_PACKAGE_FORMS) {
      ++FormPackages;
    } else if (Type == EFI_HII_PACKAGE_STRINGS) {
      ++StringPackages;
    }
    Offset += PackageLength;
  }
  Export->Length = Length;
  Export->FormPackages = FormPackages;
  Export->StringPackages = StringPackages;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ExportPackageListCopy(EFI_HII_HANDLE HiiHandle, UINTN Size,
                                 ExportedPackageList* Export) {
  const EFI_STATUS Status = ExportInto(HiiHandle, Size, Export);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return CheckPackageTiling(Export);
}

// Inlined where it is called: the export's retry and the form update's release then test the
// block they already hold in a register.
ZORVANE_INLINED_AT_LINK void ReleaseExportedPackageList(ExportedPackageList* Export) {
  if (Export->Bytes != nullptr) {
    PoolRelease(Export->Bytes);
    Export->Bytes = nullptr;
  }
}
