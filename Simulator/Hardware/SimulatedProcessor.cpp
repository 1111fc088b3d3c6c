#include "Simulator/Hardware/SimulatedProcessor.h"

#include <cstdio>

#include "Simulator/Hardware/AccessLog.h"
#include "Simulator/Hardware/FaultLog.h"

namespace zorvane::sim {
namespace {

constexpr uint64_t kReferenceClockHz = 100'000'000;  // bus clock behind the ratios
constexpr uint32_t kPercent = 100;
constexpr uint32_t kPlatformInfoRatioShift = 8;

// CPUID leaf 0: highest basic leaf and "GenuineIntel" in EBX, EDX, ECX.
constexpr uint32_t kHighestBasicLeaf = 1;
constexpr uint32_t kVendorEbx = 0x756E6547;  // "Genu"
constexpr uint32_t kVendorEdx = 0x49656E69;  // "ineI"
constexpr uint32_t kVendorEcx = 0x6C65746E;  // "ntel"
constexpr uint32_t kHighestExtendedLeaf = 0x80000000;
// CPUID leaf 1 EBX: CLFLUSH line size 8 x 8 bytes in 15:8, initial APIC ID in 31:24.
constexpr uint32_t kClflushLineSize = 8u << 8;
constexpr uint32_t kApicIdShift = 24;
// CPUID leaf 1 EDX: TSC (bit 4) and RDMSR/WRMSR (bit 5) are what this processor implements.
constexpr uint32_t kFeatureTsc = 1u << 4;
constexpr uint32_t kFeatureMsr = 1u << 5;
constexpr uint32_t kSignatureShift = 32;

}  // namespace

SimulatedProcessor::SimulatedProcessor(uint32_t index, const ProcessorDescription& description,
                                       uint64_t tsc_frequency_hz, const VirtualClock& clock,
                                       AccessLog& log, FaultLog& faults)
    : index_(index),
      description_(description),
      log_(&log),
      faults_(&faults),
      tsc_(clock, tsc_frequency_hz),
      mperf_(clock, description.nominal_ratio * kReferenceClockHz),
      aperf_(clock, description.nominal_ratio * kReferenceClockHz * description.effective_percent /
                        kPercent) {}

CpuidRegisters SimulatedProcessor::Cpuid(uint32_t leaf) {
  CpuidRegisters result;
  switch (leaf) {
    case 0:
      result = {kHighestBasicLeaf, kVendorEbx, kVendorEcx, kVendorEdx};
      break;
    case 1:
      result = {description_.cpuid_signature,
                kClflushLineSize | ((index_ & 0xFF) << kApicIdShift), 0,
                kFeatureTsc | kFeatureMsr};
      if (signature_load_armed_) {
        bios_sign_id_ = uint64_t{description_.microcode_revision} << kSignatureShift;
        signature_load_armed_ = false;
      }
      break;
    case kHighestExtendedLeaf:
      result.eax = kHighestExtendedLeaf;
      break;
    default:
      break;  // leaves this processor does not implement read as zeros
  }
  log_->RecordCpuid(leaf, result.eax);
  return result;
}

bool SimulatedProcessor::Implements(uint32_t index) const {
  switch (index) {
    case msr::kTimeStampCounter:
    case msr::kPlatformId:
    case msr::kBiosSignId:
    case msr::kPlatformInfo:
    case msr::kMperf:
    case msr::kAperf:
      return true;
    default:
      return false;
  }
}

uint64_t SimulatedProcessor::PeekMsr(uint32_t index) const {
  switch (index) {
    case msr::kTimeStampCounter:
      return tsc_.Read();
    case msr::kPlatformId:
      return description_.platform_id;
    case msr::kBiosSignId:
      return bios_sign_id_;
    case msr::kPlatformInfo:
      return uint64_t{description_.nominal_ratio} << kPlatformInfoRatioShift;
    case msr::kMperf:
      return mperf_.Read();
    case msr::kAperf:
      return aperf_.Read();
    default:
      return 0;
  }
}

void SimulatedProcessor::GeneralProtection(const char* instruction, uint32_t index) {
  char text[96];
  std::snprintf(text, sizeof text, "#GP: %s of MSR 0x%X", instruction, index);
  faults_->Record(FaultKind::kGeneralProtection, text);
}

uint64_t SimulatedProcessor::ReadMsr(uint32_t index) {
  const uint64_t value = PeekMsr(index);
  log_->RecordMsr(AccessDirection::kRead, index, value);
  if (!Implements(index)) {
    GeneralProtection("RDMSR", index);
  }
  return value;
}

void SimulatedProcessor::WriteMsr(uint32_t index, uint64_t value) {
  log_->RecordMsr(AccessDirection::kWrite, index, value);
  switch (index) {
    case msr::kTimeStampCounter:
      tsc_.Load(value);
      return;
    case msr::kBiosSignId:
      bios_sign_id_ = value;
      signature_load_armed_ = value == 0;
      return;
    case msr::kMperf:
      mperf_.Load(value);
      return;
    case msr::kAperf:
      aperf_.Load(value);
      return;
    default:
      GeneralProtection("WRMSR", index);  // unknown, or read-only (0x17, 0xCE)
      return;
  }
}

}  // namespace zorvane::sim
