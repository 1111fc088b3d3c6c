// A checked copy of one package list as the HII database exports it, for the
// steps that rebuild the list and hand it back whole (UpdateFormSection, the
// processor page's one-update path).
#pragma once

#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Platform/Firmware.h"
#include "Platform/Pool.h"
#include "Platform/Uefi/HiiPackages.h"
#include "Platform/Uefi/UefiStatus.h"

struct ExportedPackageList {
  UINT8 *Bytes = nullptr;  // pool block, the caller's once the export succeeded
  UINTN Capacity = 0;      // bytes allocated for the export
  UINT32 Length = 0;       // the list's own length, header included
  UINTN FormPackages = 0;
  UINTN StringPackages = 0;
};

// Exports the list into a block of Size bytes (what a sizing export reported),
// once more into a larger block if the list grew in between, and checks what
// came back: the list length must cover its header and lie inside the block,
// and its packages, each at least a header long, must tile it exactly. Counts
// the form and string packages.
//
// EFI_SUCCESS: Export holds the copy; release it with
// ReleaseExportedPackageList. EFI_OUT_OF_RESOURCES: no block;
// EFI_INVALID_PARAMETER: the list does not tile; otherwise the export's own
// status. On any error the block (if any) is still in Export for the release.
[[nodiscard]] inline EFI_STATUS ExportPackageListCopy(EFI_HII_HANDLE HiiHandle, UINTN Size,
                                                      ExportedPackageList *Export);

// Releases the copy, if there is one.
inline void ReleaseExportedPackageList(ExportedPackageList *Export);

// Defined here and inlined into each caller, as the steps were inlined into
// UpdateFormSection when it was their only user: a profile without the second
// caller does not grow for it.
namespace HiiPackageListExportDetail {

inline constexpr UINT32 LIST_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
inline constexpr UINT32 PACKAGE_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_HEADER);

// Exports into a block of the size the sizing export reported, and once more
// into a larger one if the list grew in between. There is no further attempt.
[[nodiscard]] [[gnu::always_inline]] inline EFI_STATUS ExportInto(EFI_HII_HANDLE HiiHandle,
                                                                  UINTN Size,
                                                                  ExportedPackageList *Export) {
  for (UINTN Attempt = 0; Attempt < 2; ++Attempt) {
    ReleaseExportedPackageList(Export);
    Export->Bytes = static_cast<UINT8 *>(PoolAllocate(Size));
    if (Export->Bytes == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Export->Capacity = Size;
    const EFI_STATUS Status = gHiiDatabase->ExportPackageLists(
        gHiiDatabase, HiiHandle, &Size,
        reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Export->Bytes));
    if (Status != EFI_BUFFER_TOO_SMALL) {
      return Status;
    }
  }
  return EFI_BUFFER_TOO_SMALL;
}

// The list length must cover the header and lie inside the export, and the
// packages must tile it; counts the form and string packages on the way.
[[nodiscard]] [[gnu::always_inline]] inline EFI_STATUS CheckPackageTiling(
    ExportedPackageList *Export) {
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
    const UINT8 *Package = Export->Bytes + Offset;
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

}  // namespace HiiPackageListExportDetail

[[gnu::always_inline]] inline EFI_STATUS ExportPackageListCopy(EFI_HII_HANDLE HiiHandle, UINTN Size,
                                                               ExportedPackageList *Export) {
  using namespace HiiPackageListExportDetail;
  const EFI_STATUS Status = ExportInto(HiiHandle, Size, Export);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return CheckPackageTiling(Export);
}

inline void ReleaseExportedPackageList(ExportedPackageList *Export) {
  if (Export->Bytes != nullptr) {
    PoolRelease(Export->Bytes);
    Export->Bytes = nullptr;
  }
}
