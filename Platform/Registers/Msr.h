// The model-specific registers the driver reads, with the fields it uses (Intel SDM volume 4,
// table 2-2 "IA-32 Architectural MSRs", and the MSR_PLATFORM_INFO entries of the model tables).
#pragma once

#include "Platform/Registers/RegisterField.h"

constexpr UINT32 IA32_PLATFORM_ID = 0x17;   // read as a whole 64-bit value
constexpr UINT32 IA32_BIOS_SIGN_ID = 0x8B;  // microcode update signature
constexpr UINT32 MSR_PLATFORM_INFO = 0xCE;  // read through its low 32 bits only
constexpr UINT32 IA32_MPERF = 0xE7;         // maximum-performance frequency clock count
constexpr UINT32 IA32_APERF = 0xE8;         // actual-performance frequency clock count

// IA32_BIOS_SIGN_ID: writing 0 and then executing CPUID leaf 1 makes the processor load the
// signature of the microcode update in use into bits 63:32. Bits 31:0 are reserved.
struct MsrBiosSignId {
  UINT64 Value;

  [[nodiscard]] constexpr UINT32 MicrocodeUpdateSignature() const {
    return ReadRegisterField<UINT32, 63, 32>(Value);
  }
};

// MSR_PLATFORM_INFO, low 32 bits: bits 15:8 Maximum Non-Turbo Ratio, the ratio of the frequency
// that invariant TSC runs at to the 100 MHz bus clock.
struct MsrPlatformInfoLow {
  UINT32 Value;

  [[nodiscard]] constexpr UINT8 MaxNonTurboRatio() const {
    return ReadRegisterField<UINT8, 15, 8>(Value);
  }
};

static_assert(MsrBiosSignId{0x0D00037100000000ULL}.MicrocodeUpdateSignature() == 0x0D000371);
static_assert(MsrBiosSignId{0x00000000FFFFFFFFULL}.MicrocodeUpdateSignature() == 0);
static_assert(MsrPlatformInfoLow{0x80001800}.MaxNonTurboRatio() == 0x18);
static_assert(MsrPlatformInfoLow{0xFFFF00FF}.MaxNonTurboRatio() == 0);
