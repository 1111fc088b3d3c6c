// Start-up step that locates the HII protocols.
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"

HiiProtocolSet mHiiProtocols = {};

EFI_STATUS LocateProtocolInterface(const EFI_GUID& Guid, void** Interface) {
  const EFI_STATUS Status = gBS->LocateProtocol(&Guid, nullptr, Interface);
  if (EFI_ERROR(Status)) {
    *Interface = nullptr;
  }
  return Status;
}

namespace {

// Points the protocol's place in mHiiProtocols at its interface, or at null when it is not
// found: each call site passes an index and tests the status, nothing more.
[[gnu::noinline]] EFI_STATUS LocateHiiProtocol(HiiProtocolIndex Index) {
  return LocateProtocolInterface(HII_PROTOCOL_GUIDS[Index],
                                 reinterpret_cast<void**>(&mHiiProtocols) + Index);
}

}  // namespace

// String, database and configuration routing are required; font and image are optional and
// located unchecked. Failures are only reported (see InitializeBootServicesTable).
EFI_STATUS InitializeHiiServices() {
  if (gBS == nullptr) {
    return EFI_SUCCESS;  // already reported as "gBS != ((void *) 0)"
  }
  EFI_STATUS Status = LocateHiiProtocol(HII_STRING_PROTOCOL);
  ASSERT_EFI_ERROR(Status);
  Status = LocateHiiProtocol(HII_DATABASE_PROTOCOL);
  ASSERT_EFI_ERROR(Status);
  Status = LocateHiiProtocol(HII_CONFIG_ROUTING_PROTOCOL);
  ASSERT_EFI_ERROR(Status);
  (void)LocateHiiProtocol(HII_FONT_PROTOCOL);
  (void)LocateHiiProtocol(HII_IMAGE_PROTOCOL);
  return EFI_SUCCESS;
}
