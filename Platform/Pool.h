// Boot-services pool memory, always of type EfiBootServicesData. Every allocation failure gives
// null without a report; PoolRelease reports a FreePool error with the status assertion.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

[[nodiscard]] void* PoolAllocate(UINTN Size);
[[nodiscard]] void* PoolAllocateZeroed(UINTN Size);
[[nodiscard]] void* PoolAllocateCopy(UINTN Size, const void* Source);
// A new zero-filled block of NewSize holding the old contents up to the smaller size; the old
// block is released only on success.
[[nodiscard]] void* PoolReallocate(UINTN OldSize, UINTN NewSize, void* OldBuffer);
void PoolRelease(void* Buffer);
