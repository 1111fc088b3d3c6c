// Start-up step that locates the HII protocols.
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"

EFI_HII_STRING_PROTOCOL* gHiiString = nullptr;
EFI_HII_DATABASE_PROTOCOL* gHiiDatabase = nullptr;
EFI_HII_CONFIG_ROUTING_PROTOCOL* gHiiConfigRouting = nullptr;
EFI_HII_FONT_PROTOCOL* gHiiFont = nullptr;
EFI_HII_IMAGE_PROTOCOL* gHiiImage = nullptr;

namespace {

// The protocol's interface, or null when it is not found; one copy serves all five protocols.
[[gnu::noinline]] void* LocateHiiProtocol(const EFI_GUID& Guid, EFI_STATUS* Status) {
  void* Found = nullptr;
  *Status = gBS->LocateProtocol(&Guid, nullptr, &Found);
  return EFI_ERROR(*Status) ? nullptr : Found;
}

}  // namespace

// String, database and configuration routing are required; font and image are optional and
// located unchecked. Failures are only reported (see InitializeBootServicesTable).
EFI_STATUS InitializeHiiServices() {
  if (gBS == nullptr) {
    return EFI_SUCCESS;  // already reported as "gBS != ((void *) 0)"
  }
  EFI_STATUS Status = EFI_SUCCESS;
  gHiiString = static_cast<EFI_HII_STRING_PROTOCOL*>(
      LocateHiiProtocol(EFI_HII_STRING_PROTOCOL_GUID, &Status));
  ASSERT_EFI_ERROR(Status);
  gHiiDatabase = static_cast<EFI_HII_DATABASE_PROTOCOL*>(
      LocateHiiProtocol(EFI_HII_DATABASE_PROTOCOL_GUID, &Status));
  ASSERT_EFI_ERROR(Status);
  gHiiConfigRouting = static_cast<EFI_HII_CONFIG_ROUTING_PROTOCOL*>(
      LocateHiiProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &Status));
  ASSERT_EFI_ERROR(Status);
  gHiiFont = static_cast<EFI_HII_FONT_PROTOCOL*>(
      LocateHiiProtocol(EFI_HII_FONT_PROTOCOL_GUID, &Status));
  gHiiImage = static_cast<EFI_HII_IMAGE_PROTOCOL*>(
      LocateHiiProtocol(EFI_HII_IMAGE_PROTOCOL_GUID, &Status));
  return EFI_SUCCESS;
}
