// The image entry: the revision check, the library start-up steps, then the driver entry.
#pragma once

#include "Platform/Uefi/SystemTable.h"

// What the image requires of the firmware that loads it.
struct ImageRequirements {
  // The lowest system table revision (EFI_SYSTEM_TABLE.Hdr.Revision) the image accepts; 0
  // accepts any.
  UINT32 MinimumFirmwareRevision;
};

// Refuses a firmware older than Requirements asks for with EFI_INCOMPATIBLE_VERSION; otherwise
// runs the start-up steps, each followed by a status assertion, and returns the status of
// ZorvaneEntryPoint. ImageEntry calls it with the build's requirements.
EFI_STATUS StartImage(const ImageRequirements& Requirements, EFI_HANDLE ImageHandle,
                      EFI_SYSTEM_TABLE* SystemTable);

// The UEFI image entry point (UEFI 2.10, section 4.1, EFI_IMAGE_ENTRY_POINT).
extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI
ImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
