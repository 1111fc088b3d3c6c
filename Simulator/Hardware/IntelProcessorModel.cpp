#include "Simulator/Hardware/IntelProcessorModel.h"

#include "Simulator/Hardware/SimulatedProcessor.h"

namespace zorvane::sim {
namespace {

constexpr uint64_t kReferenceClockHz = 100'000'000;  // bus clock behind the ratios
constexpr uint64_t kPercent = 100;
constexpr uint32_t kPlatformInfoRatioShift = 8;
constexpr uint32_t kSignatureShift = 32;

// CPUID leaf 1 EBX: CLFLUSH line size in 8-byte units (15:8) and initial APIC ID (31:24).
constexpr uint32_t kClflushLineSize = 8u << 8;
constexpr uint32_t kApicIdShift = 24;
constexpr uint32_t kApicIdMask = 0xFF;
// CPUID leaf 1 EDX: time-stamp counter (bit 4) and RDMSR/WRMSR (bit 5).
constexpr uint32_t kFeatureTsc = 1u << 4;
constexpr uint32_t kFeatureMsr = 1u << 5;

// The executing processor's APIC ID, and the signature load a write of 0 to IA32_BIOS_SIGN_ID
// asks for: the next CPUID leaf 1 fills in the revision of the microcode in use.
void ExecuteVersionLeaf(SimulatedProcessor& processor, CpuidRegisters& result) {
  result.ebx |= (processor.Index() & kApicIdMask) << kApicIdShift;
  if (processor.LastSetByWrmsr(msr::kBiosSignId) && processor.PeekMsr(msr::kBiosSignId) == 0) {
    processor.PokeMsr(msr::kBiosSignId,
                      uint64_t{processor.Description().microcode_revision} << kSignatureShift);
  }
}

}  // namespace

ProcessorModel IntelProcessorModel(const ProcessorDescription& processor,
                                   uint64_t tsc_frequency_hz) {
  const uint64_t nominal_hz = processor.nominal_ratio * kReferenceClockHz;
  ProcessorModel model;
  model.msrs = {
      CounterMsr(msr::kTimeStampCounter, "IA32_TIME_STAMP_COUNTER", tsc_frequency_hz),
      ReadOnlyMsr(msr::kPlatformId, "IA32_PLATFORM_ID", processor.platform_id),
      StoredMsr(msr::kBiosSignId, "IA32_BIOS_SIGN_ID"),
      ReadOnlyMsr(msr::kPlatformInfo, "MSR_PLATFORM_INFO",
                  uint64_t{processor.nominal_ratio} << kPlatformInfoRatioShift),
      CounterMsr(msr::kMperf, "IA32_MPERF", nominal_hz),
      CounterMsr(msr::kAperf, "IA32_APERF", nominal_hz * processor.effective_percent / kPercent),
  };
  model.leaves = {
      VendorLeaf("GenuineIntel"),
      {cpuid::kVersionLeaf,
       {processor.cpuid_signature, kClflushLineSize, 0, kFeatureTsc | kFeatureMsr},
       &ExecuteVersionLeaf},
      {cpuid::kExtendedRangeLeaf, {}, nullptr},
  };
  return FinishProcessorModel(std::move(model));
}

}  // namespace zorvane::sim
