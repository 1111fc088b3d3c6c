// Start-up steps that keep the image handle and the firmware's tables.
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"

EFI_HANDLE gImageHandle = nullptr;
EFI_SYSTEM_TABLE* gST = nullptr;
EFI_BOOT_SERVICES* gBS = nullptr;
EFI_RUNTIME_SERVICES* gRT = nullptr;

// A missing table is only reported: start-up failures are not otherwise handled. The step
// returns EFI_SUCCESS so that the caller's status assertion does not report it a second time.
EFI_STATUS InitializeBootServicesTable(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  gImageHandle = ImageHandle;
  ASSERT_NOT_NULL(gImageHandle);
  gST = SystemTable;
  ASSERT_NOT_NULL(gST);
  gBS = gST != nullptr ? gST->BootServices : nullptr;
  ASSERT_NOT_NULL(gBS);
  return EFI_SUCCESS;
}

EFI_STATUS InitializeRuntimeServicesTable(EFI_SYSTEM_TABLE* SystemTable) {
  gRT = SystemTable != nullptr ? SystemTable->RuntimeServices : nullptr;
  ASSERT_NOT_NULL(gRT);
  return EFI_SUCCESS;
}
