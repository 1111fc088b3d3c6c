// The firmware tables and protocols the driver keeps, and the library start-up steps that find
// them. The image entry runs the steps in this order, each followed by a status assertion on its
// result, before the driver entry.
#pragma once

#include "Platform/Uefi/HiiProtocols.h"
#include "Platform/Uefi/MpServices.h"
#include "Platform/Uefi/SystemTable.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

// The protocols the start-up locates, in the order of LOCATED_PROTOCOL_GUIDS (HiiProtocols.h):
// one record, so that the start-up names each by its place, each also known by its own name
// (the MP services as the driver's mMpService).
struct LocatedProtocolSet {
  EFI_HII_STRING_PROTOCOL* String;
  EFI_HII_DATABASE_PROTOCOL* Database;
  EFI_HII_CONFIG_ROUTING_PROTOCOL* ConfigRouting;
  EFI_HII_FONT_PROTOCOL* Font;
  EFI_HII_IMAGE_PROTOCOL* Image;
  EFI_MP_SERVICES_PROTOCOL* MpServices;
};
static_assert(offsetof(LocatedProtocolSet, String) == HII_STRING_PROTOCOL * sizeof(void*) &&
              offsetof(LocatedProtocolSet, Database) == HII_DATABASE_PROTOCOL * sizeof(void*) &&
              offsetof(LocatedProtocolSet, ConfigRouting) ==
                  HII_CONFIG_ROUTING_PROTOCOL * sizeof(void*) &&
              offsetof(LocatedProtocolSet, Font) == HII_FONT_PROTOCOL * sizeof(void*) &&
              offsetof(LocatedProtocolSet, Image) == HII_IMAGE_PROTOCOL * sizeof(void*) &&
              offsetof(LocatedProtocolSet, MpServices) == MP_SERVICES_PROTOCOL * sizeof(void*) &&
              sizeof(LocatedProtocolSet) == LOCATED_PROTOCOL_COUNT * sizeof(void*));

extern LocatedProtocolSet mLocatedProtocols;
inline EFI_HII_STRING_PROTOCOL*& gHiiString = mLocatedProtocols.String;
inline EFI_HII_DATABASE_PROTOCOL*& gHiiDatabase = mLocatedProtocols.Database;
inline EFI_HII_CONFIG_ROUTING_PROTOCOL*& gHiiConfigRouting = mLocatedProtocols.ConfigRouting;
inline EFI_HII_FONT_PROTOCOL*& gHiiFont = mLocatedProtocols.Font;
inline EFI_HII_IMAGE_PROTOCOL*& gHiiImage = mLocatedProtocols.Image;

extern void* mHobList;

EFI_STATUS InitializeBootServicesTable(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS InitializeRuntimeServicesTable(EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS InitializeHiiServices();

// gBS->LocateProtocol of the protocol at Index straight into its place in mLocatedProtocols,
// which is left null unless the protocol was found. The one copy for every protocol the driver
// locates.
EFI_STATUS LocateProtocolAt(LocatedProtocolIndex Index);
EFI_STATUS InitializeHobList();
EFI_STATUS InitializeTscFrequency();  // Platform/TscTimer.h
