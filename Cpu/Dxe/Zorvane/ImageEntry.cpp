#include "Cpu/Dxe/Zorvane/ImageEntry.h"

#include "Cpu/Dxe/Zorvane/CollectionPass.h"
#include "Library/DebugPort/DebugPort.h"
#include "Platform/BuildSettings.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/TscTimer.h"

namespace {

constexpr ImageRequirements BUILD_REQUIREMENTS = {PcdMinimumFirmwareRevision};

// Without a system table there is no revision to compare; the start-up steps report it.
[[nodiscard]] bool FirmwareTooOld(const ImageRequirements& Requirements,
                                  const EFI_SYSTEM_TABLE* SystemTable) {
  return Requirements.MinimumFirmwareRevision != 0 && SystemTable != nullptr &&
         SystemTable->Hdr.Revision < Requirements.MinimumFirmwareRevision;
}

}  // namespace

EFI_STATUS StartImage(const ImageRequirements& Requirements, EFI_HANDLE ImageHandle,
                      EFI_SYSTEM_TABLE* SystemTable) {
  if (FirmwareTooOld(Requirements, SystemTable)) {
    return EFI_INCOMPATIBLE_VERSION;
  }

  // The debug port needs no firmware table, so it comes first: every later step may report.
  EFI_STATUS Status = InitializeDebugPort();
  ASSERT_EFI_ERROR(Status);
  Status = InitializeBootServicesTable(ImageHandle, SystemTable);
  ASSERT_EFI_ERROR(Status);
  Status = InitializeRuntimeServicesTable(SystemTable);
  ASSERT_EFI_ERROR(Status);
  Status = InitializeHiiServices();
  ASSERT_EFI_ERROR(Status);
  Status = InitializeHobList();
  ASSERT_EFI_ERROR(Status);
  Status = InitializeTscFrequency();
  ASSERT_EFI_ERROR(Status);

  return ZorvaneEntryPoint(ImageHandle, SystemTable);
}

extern "C" EFI_STATUS EFIAPI ImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  return StartImage(BUILD_REQUIREMENTS, ImageHandle, SystemTable);
}
