// Boot-services pool memory, always of type EfiBootServicesData. Every allocation failure gives
// null without a report; PoolRelease reports a FreePool error with the status assertion.
//
// Page memory, of the same type, for large blocks: OVMF's pool fills what it hands out and what
// it takes back byte by byte, where a page allocation costs the same at any size. A page block is
// released with the byte count it was allocated with; PageRelease reports a FreePages error as
// PoolRelease does.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

[[nodiscard]] void* PoolAllocate(UINTN Size);
[[nodiscard]] void* PoolAllocateZeroed(UINTN Size);
[[nodiscard]] void* PoolAllocateCopy(UINTN Size, const void* Source);
// A new zero-filled block of NewSize holding the old contents up to the smaller size; the old
// block is released only on success.
[[nodiscard]] void* PoolReallocate(UINTN OldSize, UINTN NewSize, void* OldBuffer);
void PoolRelease(void* Buffer);

[[nodiscard]] void* PageAllocate(UINTN Bytes);
void PageRelease(void* Buffer, UINTN Bytes);
