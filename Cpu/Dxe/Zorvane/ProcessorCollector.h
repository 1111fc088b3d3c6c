// The procedure every logical processor runs once during the collection pass: the bootstrap
// processor calls it directly, the application processors through StartupAllAPs.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// Writes the executing processor's values into its row (its WhoAmI number) of every
// CpuStringTable, each behind the prefix the collection pass has written there (at the prefix's
// length, PrefixLength). Argument is not used. A processor whose number is unknown (WhoAmI
// failed) or has no row writes nothing.
void EFIAPI CollectProcessorRecord(void* Argument);
