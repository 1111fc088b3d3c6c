// One logical processor: what CPUID, RDMSR/WRMSR and RDTSC return on it.
//
// Counters run on the machine's virtual clock and count on from the value last written:
//   TSC   (RDTSC, MSR 0x10)  at the machine's tsc_frequency_hz;
//   MPERF (MSR 0xE7)         at the nominal clock, nominal_ratio x 100 MHz;
//   APERF (MSR 0xE8)         at nominal x effective_percent / 100.
// Over e microseconds a counter at r Hz advances floor(e x r / 10^6) ticks: exact for whole-MHz
// rates, so a test can compute every frequency the driver measures from the description.
//
// IA32_BIOS_SIGN_ID (MSR 0x8B) reads 0 at power-on. Writing it is allowed; after a write of 0 the
// next CPUID leaf 1 loads the microcode revision into bits 63:32 (the revision-reading procedure
// of the Intel SDM Vol. 3A, "Microcode Update Signature"), and bits 31:0 read 0.
// MSR_PLATFORM_INFO (0xCE) reads nominal_ratio << 8 (maximum non-turbo ratio, bits 15:8); its
// other fields read 0. IA32_PLATFORM_ID (0x17) reads the description's value.
// Any other MSR, or a write to a read-only one, raises #GP: recorded in the fault log, the read
// returns 0 and the write is dropped.
#pragma once

#include <cstdint>

#include "Simulator/Hardware/VirtualClock.h"
#include "Simulator/Machine/MachineDescription.h"

namespace zorvane::sim {

class AccessLog;
class FaultLog;

namespace msr {
constexpr uint32_t kTimeStampCounter = 0x10;  // IA32_TIME_STAMP_COUNTER
constexpr uint32_t kPlatformId = 0x17;        // IA32_PLATFORM_ID
constexpr uint32_t kBiosSignId = 0x8B;        // IA32_BIOS_SIGN_ID
constexpr uint32_t kPlatformInfo = 0xCE;      // MSR_PLATFORM_INFO
constexpr uint32_t kMperf = 0xE7;             // IA32_MPERF
constexpr uint32_t kAperf = 0xE8;             // IA32_APERF
}  // namespace msr

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

class SimulatedProcessor {
 public:
  SimulatedProcessor(uint32_t index, const ProcessorDescription& description,
                     uint64_t tsc_frequency_hz, const VirtualClock& clock, AccessLog& log,
                     FaultLog& faults);

  CpuidRegisters Cpuid(uint32_t leaf);
  uint64_t ReadMsr(uint32_t index);
  void WriteMsr(uint32_t index, uint64_t value);
  [[nodiscard]] uint64_t ReadTsc() const { return tsc_.Read(); }

  // Side-effect free, for tests: the value a RDMSR would return now (0 for an unknown MSR).
  [[nodiscard]] uint64_t PeekMsr(uint32_t index) const;

  [[nodiscard]] uint32_t Index() const { return index_; }
  [[nodiscard]] const ProcessorDescription& Description() const { return description_; }
  [[nodiscard]] uint64_t MperfRateHz() const { return mperf_.RateHz(); }
  [[nodiscard]] uint64_t AperfRateHz() const { return aperf_.RateHz(); }

 private:
  [[nodiscard]] bool Implements(uint32_t index) const;
  void GeneralProtection(const char* instruction, uint32_t index);

  uint32_t index_;
  ProcessorDescription description_;
  AccessLog* log_;
  FaultLog* faults_;
  ClockedCounter tsc_;
  ClockedCounter mperf_;
  ClockedCounter aperf_;
  uint64_t bios_sign_id_ = 0;
  bool signature_load_armed_ = false;
};

}  // namespace zorvane::sim
