// Start-up step that locates the HII protocols.
#include "Platform/Debug.h"
#include "Platform/Firmware.h"

EFI_HII_STRING_PROTOCOL* gHiiString = nullptr;
EFI_HII_DATABASE_PROTOCOL* gHiiDatabase = nullptr;
EFI_HII_CONFIG_ROUTING_PROTOCOL* gHiiConfigRouting = nullptr;
EFI_HII_FONT_PROTOCOL* gHiiFont = nullptr;
EFI_HII_IMAGE_PROTOCOL* gHiiImage = nullptr;

namespace {

template <typename Protocol>
EFI_STATUS LocateHiiProtocol(const EFI_GUID& Guid, Protocol** Interface) {
  void* Found = nullptr;
  const EFI_STATUS Status = gBS->LocateProtocol(&Guid, nullptr, &Found);
  *Interface = EFI_ERROR(Status) ? nullptr : static_cast<Protocol*>(Found);
  return Status;
}

}  // namespace

// String, database and configuration routing are required; font and image are optional and
// located unchecked. Failures are only reported (see InitializeBootServicesTable).
EFI_STATUS InitializeHiiServices() {
  if (gBS == nullptr) {
    return EFI_SUCCESS;  // already reported as "gBS != ((void *) 0)"
  }
  EFI_STATUS Status = LocateHiiProtocol(EFI_HII_STRING_PROTOCOL_GUID, &gHiiString);
  ASSERT_EFI_ERROR(Status);
  Status = LocateHiiProtocol(EFI_HII_DATABASE_PROTOCOL_GUID, &gHiiDatabase);
  ASSERT_EFI_ERROR(Status);
  Status = LocateHiiProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &gHiiConfigRouting);
  ASSERT_EFI_ERROR(Status);
  (void)LocateHiiProtocol(EFI_HII_FONT_PROTOCOL_GUID, &gHiiFont);
  (void)LocateHiiProtocol(EFI_HII_IMAGE_PROTOCOL_GUID, &gHiiImage);
  return EFI_SUCCESS;
}
