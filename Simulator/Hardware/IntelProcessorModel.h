// The processor a machine description's processors are: an Intel part with the registers the
// driver reads, its values taken from the processor's description.
//
//   CPUID 0            "GenuineIntel"; EAX the highest basic leaf
//   CPUID 1            EAX cpuid_signature; EBX CLFLUSH line size 8 x 8 bytes in 15:8 and the
//                      initial APIC ID (low byte of the processor number) in 31:24; EDX TSC
//                      (bit 4) and MSR (bit 5), what this processor implements
//   CPUID 0x80000000   EAX the highest extended leaf (no extended leaves)
//   0x10  IA32_TIME_STAMP_COUNTER  counts at the machine's tsc_frequency_hz; RDTSC reads it
//   0x17  IA32_PLATFORM_ID         read-only: platform_id
//   0x8B  IA32_BIOS_SIGN_ID        0 at power-on and writable; after a write of 0 the next
//                                  CPUID leaf 1 loads microcode_revision into bits 63:32 with
//                                  bits 31:0 clear (Intel SDM Vol. 3A, "Microcode Update
//                                  Signature"); a write of anything else is kept as written
//   0xCE  MSR_PLATFORM_INFO        read-only: nominal_ratio in bits 15:8 (maximum non-turbo
//                                  ratio), the other fields 0
//   0xE7  IA32_MPERF               counts at the nominal clock, nominal_ratio x 100 MHz
//   0xE8  IA32_APERF               counts at nominal x effective_percent / 100
#pragma once

#include <cstdint>

#include "Simulator/Hardware/ProcessorModel.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

namespace msr {
constexpr uint32_t kTimeStampCounter = 0x10;  // IA32_TIME_STAMP_COUNTER
constexpr uint32_t kPlatformId = 0x17;        // IA32_PLATFORM_ID
constexpr uint32_t kBiosSignId = 0x8B;        // IA32_BIOS_SIGN_ID
constexpr uint32_t kPlatformInfo = 0xCE;      // MSR_PLATFORM_INFO
constexpr uint32_t kMperf = 0xE7;             // IA32_MPERF
constexpr uint32_t kAperf = 0xE8;             // IA32_APERF
}  // namespace msr

[[nodiscard]] ProcessorModel IntelProcessorModel(const ProcessorDescription& processor,
                                                 uint64_t tsc_frequency_hz);

}  // namespace zorvane::sim
