// The procedure every logical processor runs once during the collection pass: the bootstrap
// processor calls it directly, the application processors through StartupAllAPs.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// Appends the executing processor's values to its row (its WhoAmI number) of every
// CpuStringTable, behind the prefixes already there. Argument is not used. A processor whose
// number is unknown (WhoAmI failed) or has no row writes nothing.
void EFIAPI CollectProcessorRecord(void* Argument);
