// Package list registration: the blobs carried in the image, joined behind a package list header
// and closed by an end package, added to the HII database as one list.
#include "Library/UefiHiiLib/HiiLib.h"
#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/MemoryOps.h"
#include "Platform/Pool.h"

namespace {

// Each blob starts with its own total length, these 4 bytes included.
constexpr UINT32 BLOB_LENGTH_SIZE = sizeof(UINT32);

// EFI_HII_PACKAGE_HEADER of the end package: length 4, type EFI_HII_PACKAGE_END (UEFI 2.10,
// section 33.3.1.2).
constexpr UINT8 END_PACKAGE[] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};
static_assert(sizeof(END_PACKAGE) == sizeof(EFI_HII_PACKAGE_HEADER));

constexpr UINT32 LIST_OVERHEAD = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(END_PACKAGE);
constexpr UINT32 MAX_UINT32 = 0xFFFFFFFF;

// The package bytes of all blobs, or false when a blob is shorter than its own length field or
// the list would not fit the 32-bit package list length.
[[nodiscard]] bool SumBlobContents(const UINT8* const* Blobs, UINT32* Total) {
  UINT32 Sum = 0;
  for (; *Blobs != nullptr; ++Blobs) {
    const UINT8* Blob = *Blobs;
    const UINT32 BlobLength = HiiStoredFields::ReadUint32(Blob);
    if (BlobLength < BLOB_LENGTH_SIZE) {
      return false;
    }
    const UINT32 Content = BlobLength - BLOB_LENGTH_SIZE;
    if (Content > MAX_UINT32 - LIST_OVERHEAD - Sum) {
      return false;
    }
    Sum += Content;
  }
  *Total = Sum;
  return true;
}

UINT8* CopyBlobContents(const UINT8* const* Blobs, UINT8* Destination) {
  for (; *Blobs != nullptr; ++Blobs) {
    const UINT8* Blob = *Blobs;
    const UINT32 Content = HiiStoredFields::ReadUint32(Blob) - BLOB_LENGTH_SIZE;
    CopyMem(Destination, Blob + BLOB_LENGTH_SIZE, Content);
    Destination += Content;
  }
  return Destination;
}

}  // namespace

EFI_HII_HANDLE RegisterPackageArray(const EFI_GUID* PackageListGuid, EFI_HANDLE DeviceHandle,
                                    const UINT8* const* Blobs) {
  ASSERT_NOT_NULL(PackageListGuid);
  if (PackageListGuid == nullptr) {
    return nullptr;
  }

  // A malformed blob (shorter than its own length field) or an oversized list registers
  // nothing: a list with a wrapped length would be refused by the database at best.
  UINT32 ContentLength = 0;
  const bool BlobsFit = SumBlobContents(Blobs, &ContentLength);
  if (!BlobsFit || ContentLength == 0) {
    return nullptr;
  }

  const UINT32 ListLength = ContentLength + LIST_OVERHEAD;
  UINT8* List = static_cast<UINT8*>(PoolAllocateZeroed(ListLength));
  if (List == nullptr) {
    return nullptr;
  }
  CopyMem(List, PackageListGuid, sizeof(EFI_GUID));
  HiiStoredFields::WriteUint32(List + HiiStoredFields::PACKAGE_LIST_LENGTH_OFFSET, ListLength);

  UINT8* End = CopyBlobContents(Blobs, List + sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  CopyMem(End, END_PACKAGE, sizeof(END_PACKAGE));

  return RegisterPackageListAndRelease(List, DeviceHandle);
}

EFI_HII_HANDLE RegisterPackageList(const UINT8* List, EFI_HANDLE DeviceHandle) {
  EFI_HII_HANDLE HiiHandle = nullptr;
  const EFI_STATUS Status = gHiiDatabase->NewPackageList(
      gHiiDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(List), DeviceHandle,
      &HiiHandle);
  return EFI_ERROR(Status) ? nullptr : HiiHandle;
}

EFI_HII_HANDLE RegisterPackageListAndRelease(UINT8* List, EFI_HANDLE DeviceHandle) {
  const EFI_HII_HANDLE HiiHandle = RegisterPackageList(List, DeviceHandle);
  PoolRelease(List);
  return HiiHandle;
}
