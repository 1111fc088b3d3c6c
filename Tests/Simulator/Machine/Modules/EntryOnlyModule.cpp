// A module that exports its image entry but no debug level word: the machine must refuse it.
#include "Platform/Uefi/SystemTable.h"

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI
ImageEntry(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  return EFI_SUCCESS;
}
