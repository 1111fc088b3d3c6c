// Byte and wide-string helpers for driver code, which has no standard library.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

void* CopyMem(void* Destination, const void* Source, UINTN Length);  // regions may overlap
void* SetMem(void* Buffer, UINTN Length, UINT8 Value);
void* ZeroMem(void* Buffer, UINTN Length);
[[nodiscard]] bool MemEqual(const void* A, const void* B, UINTN Length);
[[nodiscard]] UINTN AsciiStrLen(const CHAR8* String);
[[nodiscard]] UINTN WideStrLen(const CHAR16* String);
