// Console output and key input for the test suite's EFI applications. Every line the host
// harness reads starts with a marker word ("ZPAGE", "ZCHECK", ...) and ends with CR LF, so the
// host can pick it out of the firmware's own console traffic.
#pragma once

#include "Platform/Uefi/SimpleTextIo.h"

namespace zorvane::fwtest {

// Keeps the system table for the other helpers; call first in every image entry.
void InitializeApp(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
[[nodiscard]] EFI_HANDLE AppImageHandle();
[[nodiscard]] EFI_SYSTEM_TABLE* AppSystemTable();
[[nodiscard]] EFI_BOOT_SERVICES* AppBootServices();

void Print(const char* Text);
void PrintWide(const CHAR16* Text);  // characters outside printable ASCII as \uXXXX
void PrintDecimal(UINT64 Value);
void PrintHex(UINT64 Value);         // upper case, no prefix, no leading zeros
void PrintGuid(const EFI_GUID& Guid);
void PrintLineEnd();

// Waits up to TimeoutMilliseconds for a key; false when none came.
[[nodiscard]] bool WaitForKey(UINTN TimeoutMilliseconds, EFI_INPUT_KEY* Key);

[[nodiscard]] UINT64 ReadTimeStampCounter();

}  // namespace zorvane::fwtest
