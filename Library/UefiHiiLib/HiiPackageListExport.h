// A checked copy of one package list as the HII database exports it, for the steps that rebuild the
// list and hand it back whole (UpdateFormSection, the processor page's one-update path).
#pragma once

#include "Platform/Uefi/HiiPackages.h"
#include "Platform/Uefi/UefiStatus.h"

struct ExportedPackageList {
  UINT8* Bytes = nullptr;  // pool block, the caller's once the export succeeded
  UINTN Capacity = 0;      // bytes allocated for the export
  UINT32 Length = 0;       // the list's own length, header included
  UINTN FormPackages = 0;
  UINTN StringPackages = 0;
};

// Exports the list into a block of Size bytes (what a sizing export reported), once more into a
// larger block if the list grew in between, and checks what came back: the list length must cover
// its header and lie inside the block, and its packages, each at least a header long, must tile it
// exactly. Counts the form and string packages.
//
// EFI_SUCCESS: Export holds the copy; release it with ReleaseExportedPackageList.
// EFI_OUT_OF_RESOURCES: no block; EFI_INVALID_PARAMETER: the list does not tile; otherwise the
// export's own status. On any error the block (if any) is still in Export for the release.
[[nodiscard]] EFI_STATUS ExportPackageListCopy(EFI_HII_HANDLE HiiHandle, UINTN Size,
                                               ExportedPackageList* Export);

// Releases the copy, if there is one.
void ReleaseExportedPackageList(ExportedPackageList* Export);
