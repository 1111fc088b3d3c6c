// Boot-services pool memory over gBS->AllocatePool and gBS->FreePool.
#include "Platform/Pool.h"

#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/MemoryOps.h"

// Zeroed, copied and resized blocks all start from this one allocation, so its null result passes
// through each of them to the caller.
void* PoolAllocate(UINTN Size) {
  if (gBS == nullptr) {
    return nullptr;
  }
  // Read only when the allocation succeeded, and then the firmware has written it.
  void* Buffer;
  const EFI_STATUS Status = gBS->AllocatePool(EfiBootServicesData, Size, &Buffer);
  return EFI_ERROR(Status) ? nullptr : Buffer;
}

void* PoolAllocateZeroed(UINTN Size) {
  void* Buffer = PoolAllocate(Size);
  if (Buffer != nullptr) {
    ZeroMem(Buffer, Size);
  }
  return Buffer;
}

void* PoolAllocateCopy(UINTN Size, const void* Source) {
  // A null source passes only with Size 0, when there are no bytes to copy.
  if (Source == nullptr && Size != 0) {
    return nullptr;
  }
  void* Buffer = PoolAllocate(Size);
  if (Buffer != nullptr) {
    CopyMem(Buffer, Source, Size);
  }
  return Buffer;
}

void* PoolReallocate(UINTN OldSize, UINTN NewSize, void* OldBuffer) {
  void* NewBuffer = PoolAllocateZeroed(NewSize);
  // A null OldBuffer makes this a plain zeroed allocation.
  if (NewBuffer != nullptr && OldBuffer != nullptr) {
    // Growing 16 bytes to 64 copies 16 and leaves 48 zero; shrinking 64 to 16 copies 16.
    CopyMem(NewBuffer, OldBuffer, OldSize < NewSize ? OldSize : NewSize);
    PoolRelease(OldBuffer);
  }
  return NewBuffer;
}

void PoolRelease(void* Buffer) {
  // Without boot services the assertion gets EFI_NOT_READY, and no call goes through the null
  // table.
  const EFI_STATUS Status = gBS != nullptr ? gBS->FreePool(Buffer) : EFI_NOT_READY;
  ASSERT_EFI_ERROR(Status);
}
