// The TSC frequency, taken from the configuration table or measured against the ACPI
// power-management timer and installed there, and busy-waits on the time-stamp counter.
#include "Platform/TscTimer.h"

#include "Platform/Chipset/LpcAcpi.h"
#include "Platform/BuildSettings.h"
#include "Platform/ConfigurationTable.h"
#include "Platform/Debug.h"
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

// TSC ticks over 3579 ACPI timer ticks, counted as one millisecond, times 1000. The wait ends
// when the timer has passed the target: the 32-bit difference then turns negative in the
// timer's 24 bits, which also holds across the timer's wrap.
[[nodiscard]] UINT64 MeasureTscFrequency() {
  const UINTN TimerPort = AcpiTimerPort();
  const UINT32 Target = PortRead32(TimerPort) + ACPI_TIMER_TICKS_PER_MILLISECOND;
  const UINT64 Start = TscRead();
  while (((Target - PortRead32(TimerPort)) & ACPI_TIMER_DIFFERENCE_SIGN_BIT) == 0) {
    SpinPause();
  }
  return (TscRead() - Start) * MILLISECONDS_PER_SECOND;
}

}  // namespace

// Failures are only reported (see InitializeBootServicesTable); without a cell DelayMicroseconds
// does not wait.
EFI_STATUS InitializeTscFrequency() {
  mTscFrequency = nullptr;
  void* Entry = nullptr;
  EFI_STATUS Status = LookupConfigurationTable(TscFrequencyGuid, &Entry);
  if (!EFI_ERROR(Status)) {
    const auto* TscFrequency = static_cast<const UINT64*>(Entry);
    ASSERT_NOT_NULL(TscFrequency);
    mTscFrequency = TscFrequency;
    return EFI_SUCCESS;
  }

  if (gBS == nullptr) {
    return EFI_SUCCESS;  // already reported as "gBS != ((void *) 0)"
  }
  void* Cell = nullptr;
  Status = gBS->AllocatePool(EfiBootServicesData, sizeof(UINT64), &Cell);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status) || Cell == nullptr) {
    return EFI_SUCCESS;
  }
  auto* TscFrequency = static_cast<UINT64*>(Cell);
  *TscFrequency = MeasureTscFrequency();
  // Other modules find the value here; the driver itself relies on nothing from this call.
  (void)gBS->InstallConfigurationTable(&TscFrequencyGuid, TscFrequency);
  mTscFrequency = TscFrequency;
  return EFI_SUCCESS;
}

UINTN DelayMicroseconds(UINTN Microseconds) {
  if (mTscFrequency == nullptr) {
    return Microseconds;
  }
  const UINT64 Limit = TscRead() + TscTicksForMicroseconds(*mTscFrequency, Microseconds);
  while (TscRead() <= Limit) {
    SpinPause();
  }
  return Microseconds;
}
