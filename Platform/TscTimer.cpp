// The TSC frequency, taken from the configuration table or measured against the ACPI
// power-management timer and installed there, and busy-waits on the time-stamp counter.
#include "Platform/TscTimer.h"

#include "Platform/Chipset/LpcAcpi.h"
#include "Platform/BuildSettings.h"
#include "Platform/ConfigurationTable.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/PciExpress.h"
#include "Platform/PortIo.h"
#include "Platform/Processor.h"
#include "Platform/TscTicks.h"
#include "Platform/Uefi/ConfigurationTableGuids.h"

namespace {

// The frequency cell: the configuration table's entry, or null when none was obtained. Written
// once at start-up; the cell itself is never released.
const UINT64* mTscFrequency = nullptr;

// Where the ACPI timer counts; the bridge's ACPI decode is turned on at the build's base when
// the firmware left it off.
[[nodiscard]] UINTN AcpiTimerPort() {
  const LpcAcpiControl Control{PciCfgRead8(LpcAcpiControlAddress)};
  if (!Control.DecodeEnabled()) {
    (void)PciCfgWrite16(LpcAcpiBaseAddress, PcdAcpiIoPortBaseAddress);
    (void)PciCfgOr8(LpcAcpiControlAddress, LpcAcpiControl::ACPI_DECODE_ENABLE);
  }
  const LpcAcpiBase Base{PciCfgRead16(LpcAcpiBaseAddress)};
  return Base.IoBase() + ACPI_PM1_TMR_OFFSET;
}

// A working timer passes the target within a millisecond, and no port read takes as little as
// the 0.3 ns or the 1 ns that these bounds would need in a millisecond: a timer still at its first
// value after STALLED reads (one tick lasts 279 ns), or short of the target after MAXIMUM reads,
// is not counting. A PCI Express window that is not at the build's base is enough: the bridge
// then reads all ones and its timer port is decoded by nothing.
constexpr UINT32 ACPI_TIMER_STALLED_READS = 1024;
constexpr UINT32 ACPI_TIMER_MAXIMUM_READS = 1U << 20;

// TSC ticks per second over at least 3579 ACPI timer ticks (one millisecond); 0 when the timer is
// not counting. The wait ends when the timer has passed the target: the 32-bit difference then
// turns negative in the timer's 24 bits, which also holds across the timer's wrap. The ticks are
// scaled by the timer ticks that really passed between the two readings, not by the 3579 asked
// for: the last reading comes late whenever the processor was held up (a system management
// interrupt, or a host that did not schedule a virtual processor), and a millisecond's worth of
// ticks counted over a longer time would give a rate too high for every later delay.
[[nodiscard]] UINT64 MeasureTscFrequency() {
  const UINTN TimerPort = AcpiTimerPort();
  const UINT32 First = PortRead32(TimerPort);
  const UINT64 Start = TscRead();
  const UINT32 Target = First + ACPI_TIMER_TICKS_PER_MILLISECOND;
  for (UINT32 Reads = 1; Reads <= ACPI_TIMER_MAXIMUM_READS; ++Reads) {
    const UINT32 Count = PortRead32(TimerPort);
    if (((Target - Count) & ACPI_TIMER_DIFFERENCE_SIGN_BIT) != 0) {
      const UINT64 Ticks = TscRead() - Start;
      const UINT64 TimerTicks = (Count - First) & ACPI_TIMER_COUNT_MASK;
      return Ticks * ACPI_TIMER_FREQUENCY_HZ / TimerTicks;
    }
    if (Reads == ACPI_TIMER_STALLED_READS && Count == First) {
      break;
    }
    SpinPause();
  }
  return 0;
}

// The frequency cell: the configuration table's entry, or the measured frequency installed
// there; null when neither was obtained. Failures are only reported (see
// InitializeBootServicesTable); the start-up keeps what this returns as the one store of the
// cell.
[[nodiscard]] const UINT64* FindOrInstallTscFrequency() {
  void* Entry;  // the lookup always writes it
  EFI_STATUS Status = LookupConfigurationTable(TscFrequencyGuid, &Entry);
  if (!EFI_ERROR(Status)) {
    const auto* TscFrequency = static_cast<const UINT64*>(Entry);
    // An entry without a table gives no frequency.
    ASSERT_NOT_NULL(TscFrequency);
    return TscFrequency;
  }

  // Without boot services there is nothing to allocate the cell from.
  if (gBS == nullptr) {
    return nullptr;  // already reported as "gBS != ((void *) 0)"
  }
  // Measured before the cell is taken, so that a timer that is not counting leaves no entry
  // and nothing allocated: the delays then return at once.
  const UINT64 Measured = MeasureTscFrequency();
  ZORVANE_ASSERT_TEXT(Measured != 0, "ACPI timer not counting");
  if (Measured == 0) {
    return nullptr;
  }
  void* Cell;  // read only when the allocation succeeded, and then the firmware has written it
  Status = gBS->AllocatePool(EfiBootServicesData, sizeof(UINT64), &Cell);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status) || Cell == nullptr) {
    return nullptr;
  }
  auto* TscFrequency = static_cast<UINT64*>(Cell);
  *TscFrequency = Measured;
  // Other modules find the value here; the driver itself relies on nothing from this call.
  (void)gBS->InstallConfigurationTable(&TscFrequencyGuid, TscFrequency);
  return TscFrequency;
}

}  // namespace

// Without a cell DelayMicroseconds does not wait.
EFI_STATUS InitializeTscFrequency() {
  mTscFrequency = FindOrInstallTscFrequency();
  return EFI_SUCCESS;
}

UINTN DelayMicroseconds(UINTN Microseconds) {
  const UINT64* const TscFrequency = mTscFrequency;
  if (TscFrequency == nullptr) {
    return Microseconds;
  }
  const UINT64 Limit = TscRead() + TscTicksForMicroseconds(*TscFrequency, Microseconds);
  while (TscRead() <= Limit) {
    SpinPause();
  }
  return Microseconds;
}
