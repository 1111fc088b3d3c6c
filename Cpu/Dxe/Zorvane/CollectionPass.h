// The driver entry: the collection pass from the MP services to the published page.
#pragma once

#include "Platform/Uefi/SystemTable.h"

// Counts the processors, builds one CpuStringTable per field with its prefixes, has every
// processor append its values, registers and fills the page, and frees every table. Returns the
// status of the MP services location when they cannot be found, EFI_SUCCESS otherwise (also when
// an allocation failed and no page was built).
EFI_STATUS ZorvaneEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
