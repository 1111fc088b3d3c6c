#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Platform/BuildSettings.h"
#include "Platform/LinkTimeInlining.h"
#include "Platform/Processor.h"
#include "Platform/Registers/Msr.h"
#include "Platform/TscTimer.h"

namespace {

// MSR_PLATFORM_INFO ratios are multiples of the 100 MHz bus clock.
constexpr UINT32 BUS_CLOCK_MHZ = 100;

// Both counters are sampled over this delay.
constexpr UINTN COUNTER_SAMPLE_MICROSECONDS = 100;

constexpr UINT64 PERCENT = 100;

// The count of a free-running counter MSR over one sample delay, from zero. One copy serves
// both counters.
[[gnu::noinline]] UINT64 CountOverSample(UINT32 CounterMsr) {
  MsrWrite(CounterMsr, 0);
  DelayMicroseconds(COUNTER_SAMPLE_MICROSECONDS);
  return MsrRead(CounterMsr);
}

// Processors collecting at once: the bootstrap processor's IA32_APERF count over the reference's
// own window, for its collector, which runs next and before any other processor starts. Taken
// once; every later collector samples its own.
UINT64 mBootstrapActualCount = 0;
bool mBootstrapActualCountPending = false;

}  // namespace

ZORVANE_INLINED_AT_LINK UINT32 GetCoreFrequencyMhz() {
  const UINT32 Ratio = MsrPlatformInfoLow{MsrReadLow(MSR_PLATFORM_INFO)}.MaxNonTurboRatio();
  return Ratio * BUS_CLOCK_MHZ;
}

void MeasureMperfReference() {
  if constexpr (PcdParallelCollection) {
    // One window for both counters, so that the bootstrap processor does not wait a second
    // sample delay for its own count.
    MsrWrite(IA32_MPERF, 0);
    MsrWrite(IA32_APERF, 0);
    DelayMicroseconds(COUNTER_SAMPLE_MICROSECONDS);
    mMperfReference = MsrRead(IA32_MPERF);
    mBootstrapActualCount = MsrRead(IA32_APERF);
    mBootstrapActualCountPending = true;
  } else {
    mMperfReference = CountOverSample(IA32_MPERF);
  }
}

UINT64 MeasureActualFrequencyMhz() {
  // IA32_MPERF counts at the nominal frequency and IA32_APERF at the actual one (Intel SDM volume
  // 3B, "P-State Hardware Coordination"); their ratio over one interval is the fraction of
  // the nominal frequency the processor ran at.
  // Processors collecting at once share the reference and must not write it: the pass took it
  // on the bootstrap processor before they started.
  if constexpr (!PcdParallelCollection) {
    if (mMperfReference == 0) {
      MeasureMperfReference();
    }
  }

  UINT64 ActualCount;
  if (PcdParallelCollection && mBootstrapActualCountPending) {
    // Only the bootstrap processor's collector sees it pending, and it runs alone.
    mBootstrapActualCountPending = false;
    ActualCount = mBootstrapActualCount;
  } else {
    ActualCount = CountOverSample(IA32_APERF);
  }

  // A reference that did not count gives no fraction to scale by: report 0 MHz.
  if (mMperfReference == 0) {
    return 0;
  }
  if (ActualCount > mMperfReference) {
    ActualCount = mMperfReference;
  }
  // Truncated twice, as the line has always shown it: to a whole percent, then to a whole MHz.
  const UINT64 Percent = ActualCount * PERCENT / mMperfReference;
  return static_cast<UINT64>(GetCoreFrequencyMhz()) * Percent / PERCENT;
}
