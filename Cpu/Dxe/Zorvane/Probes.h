// The probes the collector runs on the processor it describes. Each acts only on the executing
// processor's registers (and, for the LLC size, one PCI Express register that every processor
// reads alike).
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// The revision of the microcode update loaded in this processor (IA32_BIOS_SIGN_ID[63:32]).
[[nodiscard]] UINT32 ReadMicrocodeRevision();

// The nominal core frequency in MHz: the maximum non-turbo ratio times the 100 MHz bus clock.
[[nodiscard]] UINT32 GetCoreFrequencyMhz();

// The effective frequency in MHz: the nominal frequency scaled by the whole percentage of this
// processor's IA32_APERF count over the bootstrap processor's IA32_MPERF reference, each over
// one sample delay; never above the nominal frequency. The first call measures the reference,
// unless the processors collect at once (PcdParallelCollection): then the collection pass has
// measured it before any application processor starts, and every call only reads it.
[[nodiscard]] UINT64 MeasureActualFrequencyMhz();

// Measures the IA32_MPERF reference on the executing processor: the count over one sample delay,
// into mMperfReference. When the processors collect at once, the same window also gives the
// executing (bootstrap) processor's IA32_APERF count, which its next MeasureActualFrequencyMhz
// takes instead of a sample of its own.
void MeasureMperfReference();

// The last-level cache size code, 1 to 7 (LlcSizeText); LLC_SIZE_CODE_UNKNOWN when the platform
// record that locates the register is missing.
[[nodiscard]] UINT16 GetLlcSizeCode();

constexpr UINT16 LLC_SIZE_CODE_UNKNOWN = 0;

// The text of the LLC size line for a code, in ASCII: "1.0", "1.5", "2.0", "2.5", anything else
// "0.0".
[[nodiscard]] const CHAR8* LlcSizeText(UINT16 LlcSizeCode);
