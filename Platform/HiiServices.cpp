// Start-up step that locates the HII protocols, and the one locate of every protocol the
// start-up finds, by its place in one list of GUIDs (LOCATED_PROTOCOL_GUIDS) and one record of
// interfaces (mLocatedProtocols).
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"

// Every protocol the start-up locates: null until it is found, and after a locate that fails.
LocatedProtocolSet mLocatedProtocols = {};

// The protocol's GUID and its place in mLocatedProtocols are both found from its index, so that
// each call site passes the index and tests the status, nothing more. The place is cleared after
// a failure, whatever the firmware left in it: callers test the pointer later, not the status.
// Its callers are InitializeHiiServices and the driver entry (the MP services).
EFI_STATUS LocateProtocolAt(LocatedProtocolIndex Index) {
  void** const Interface = reinterpret_cast<void**>(&mLocatedProtocols) + Index;
  const EFI_STATUS Status =
      gBS->LocateProtocol(&LOCATED_PROTOCOL_GUIDS[Index], nullptr, Interface);
  if (EFI_ERROR(Status)) {
    *Interface = nullptr;
  }
  return Status;
}

// String, database and configuration routing are required; font and image are optional and
// located unchecked. Failures are only reported (see InitializeBootServicesTable). The MP
// services, the last of the record, are the driver entry's to locate.
EFI_STATUS InitializeHiiServices() {
  // Without boot services there is nothing to locate them with.
  if (gBS == nullptr) {
    return EFI_SUCCESS;  // already reported as "gBS != ((void *) 0)"
  }
  EFI_STATUS Status = LocateProtocolAt(HII_STRING_PROTOCOL);
  ASSERT_EFI_ERROR(Status);
  Status = LocateProtocolAt(HII_DATABASE_PROTOCOL);
  ASSERT_EFI_ERROR(Status);
  Status = LocateProtocolAt(HII_CONFIG_ROUTING_PROTOCOL);
  ASSERT_EFI_ERROR(Status);
  (void)LocateProtocolAt(HII_FONT_PROTOCOL);
  (void)LocateProtocolAt(HII_IMAGE_PROTOCOL);
  return EFI_SUCCESS;
}
