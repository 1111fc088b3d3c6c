// Start-up steps that keep the image handle and the firmware's tables.
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"

EFI_HANDLE gImageHandle = nullptr;
EFI_SYSTEM_TABLE* gST = nullptr;
EFI_BOOT_SERVICES* gBS = nullptr;
EFI_RUNTIME_SERVICES* gRT = nullptr;

// A missing table is only reported: start-up failures are not otherwise handled. The step
// returns EFI_SUCCESS so that the caller's status assertion does not report it a second time.
// The globals are all set before the first report, and each test is of the value in hand, so
// none is read back from memory after a report.
EFI_STATUS InitializeBootServicesTable(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EFI_BOOT_SERVICES* const BootServices =
      SystemTable != nullptr ? SystemTable->BootServices : nullptr;
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = BootServices;
  ZORVANE_ASSERT_NOT_NULL_NAMED(ImageHandle, "gImageHandle");
  ZORVANE_ASSERT_NOT_NULL_NAMED(SystemTable, "gST");
  ZORVANE_ASSERT_NOT_NULL_NAMED(BootServices, "gBS");
  return EFI_SUCCESS;
}

EFI_STATUS InitializeRuntimeServicesTable(EFI_SYSTEM_TABLE* SystemTable) {
  EFI_RUNTIME_SERVICES* const RuntimeServices =
      SystemTable != nullptr ? SystemTable->RuntimeServices : nullptr;
  gRT = RuntimeServices;
  ZORVANE_ASSERT_NOT_NULL_NAMED(RuntimeServices, "gRT");
  return EFI_SUCCESS;
}
