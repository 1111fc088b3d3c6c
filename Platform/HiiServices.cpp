// Start-up step that locates the HII protocols.
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"

EFI_HII_STRING_PROTOCOL* gHiiString = nullptr;
EFI_HII_DATABASE_PROTOCOL* gHiiDatabase = nullptr;
EFI_HII_CONFIG_ROUTING_PROTOCOL* gHiiConfigRouting = nullptr;
EFI_HII_FONT_PROTOCOL* gHiiFont = nullptr;
EFI_HII_IMAGE_PROTOCOL* gHiiImage = nullptr;

namespace {

// Points *Interface at the protocol's interface, or at null when it is not found. One copy serves
// all five protocols, and it writes the global itself: each call site passes two addresses and
// tests the status, nothing more.
[[gnu::noinline]] EFI_STATUS LocateInterface(const EFI_GUID& Guid, void** Interface) {
  const EFI_STATUS Status = gBS->LocateProtocol(&Guid, nullptr, Interface);
  if (EFI_ERROR(Status)) {
    *Interface = nullptr;
  }
  return Status;
}

template <typename Protocol>
EFI_STATUS LocateHiiProtocol(const EFI_GUID& Guid, Protocol** Interface) {
  return LocateInterface(Guid, reinterpret_cast<void**>(Interface));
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
