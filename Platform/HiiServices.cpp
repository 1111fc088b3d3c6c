// Start-up step that locates the HII protocols.
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"

EFI_HII_STRING_PROTOCOL* gHiiString = nullptr;
EFI_HII_DATABASE_PROTOCOL* gHiiDatabase = nullptr;
EFI_HII_CONFIG_ROUTING_PROTOCOL* gHiiConfigRouting = nullptr;
EFI_HII_FONT_PROTOCOL* gHiiFont = nullptr;
EFI_HII_IMAGE_PROTOCOL* gHiiImage = nullptr;

namespace {

// Points *Interface at the interface of the protocol of HII_PROTOCOL_GUIDS[Index], or at null
// when it is not found. One copy serves all five protocols, and it writes the global itself:
// each call site passes an index and an address and tests the status, nothing more.
[[gnu::noinline]] EFI_STATUS LocateInterface(HiiProtocolIndex Index, void** Interface) {
  const EFI_STATUS Status = gBS->LocateProtocol(&HII_PROTOCOL_GUIDS[Index], nullptr, Interface);
  if (EFI_ERROR(Status)) {
    *Interface = nullptr;
  }
  return Status;
}

template <typename Protocol>
EFI_STATUS LocateHiiProtocol(HiiProtocolIndex Index, Protocol** Interface) {
  return LocateInterface(Index, reinterpret_cast<void**>(Interface));
}

}  // namespace

// String, database and configuration routing are required; font and image are optional and
// located unchecked. Failures are only reported (see InitializeBootServicesTable).
EFI_STATUS InitializeHiiServices() {
  if (gBS == nullptr) {
    return EFI_SUCCESS;  // already reported as "gBS != ((void *) 0)"
  }
  EFI_STATUS Status = LocateHiiProtocol(HII_STRING_PROTOCOL, &gHiiString);
  ASSERT_EFI_ERROR(Status);
  Status = LocateHiiProtocol(HII_DATABASE_PROTOCOL, &gHiiDatabase);
  ASSERT_EFI_ERROR(Status);
  Status = LocateHiiProtocol(HII_CONFIG_ROUTING_PROTOCOL, &gHiiConfigRouting);
  ASSERT_EFI_ERROR(Status);
  (void)LocateHiiProtocol(HII_FONT_PROTOCOL, &gHiiFont);
  (void)LocateHiiProtocol(HII_IMAGE_PROTOCOL, &gHiiImage);
  return EFI_SUCCESS;
}
