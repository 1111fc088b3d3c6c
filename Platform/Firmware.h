// The firmware tables and protocols the driver keeps, and the library start-up steps that find
// them. The image entry runs the steps in this order, each followed by a status assertion on its
// result, before the driver entry.
#pragma once

#include "Platform/Uefi/HiiProtocols.h"
#include "Platform/Uefi/SystemTable.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

// The HII protocols the start-up locates, in the order of HII_PROTOCOL_GUIDS (HiiProtocols.h):
// one record, so that the start-up names each by its place, each also known by its own name.
struct HiiProtocolSet {
  EFI_HII_STRING_PROTOCOL* String;
  EFI_HII_DATABASE_PROTOCOL* Database;
  EFI_HII_CONFIG_ROUTING_PROTOCOL* ConfigRouting;
  EFI_HII_FONT_PROTOCOL* Font;
  EFI_HII_IMAGE_PROTOCOL* Image;
};
static_assert(offsetof(HiiProtocolSet, String) == HII_STRING_PROTOCOL * sizeof(void*) &&
              offsetof(HiiProtocolSet, Database) == HII_DATABASE_PROTOCOL * sizeof(void*) &&
              offsetof(HiiProtocolSet, ConfigRouting) ==
                  HII_CONFIG_ROUTING_PROTOCOL * sizeof(void*) &&
              offsetof(HiiProtocolSet, Font) == HII_FONT_PROTOCOL * sizeof(void*) &&
              offsetof(HiiProtocolSet, Image) == HII_IMAGE_PROTOCOL * sizeof(void*) &&
              sizeof(HiiProtocolSet) == HII_PROTOCOL_COUNT * sizeof(void*));

extern HiiProtocolSet mHiiProtocols;
inline EFI_HII_STRING_PROTOCOL*& gHiiString = mHiiProtocols.String;
inline EFI_HII_DATABASE_PROTOCOL*& gHiiDatabase = mHiiProtocols.Database;
inline EFI_HII_CONFIG_ROUTING_PROTOCOL*& gHiiConfigRouting = mHiiProtocols.ConfigRouting;
inline EFI_HII_FONT_PROTOCOL*& gHiiFont = mHiiProtocols.Font;
inline EFI_HII_IMAGE_PROTOCOL*& gHiiImage = mHiiProtocols.Image;

extern void* mHobList;

EFI_STATUS InitializeBootServicesTable(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS InitializeRuntimeServicesTable(EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS InitializeHiiServices();

// gBS->LocateProtocol straight into *Interface, which is left null unless the protocol was found.
// The one copy for every protocol the driver locates.
EFI_STATUS LocateProtocolInterface(const EFI_GUID& Guid, void** Interface);
EFI_STATUS InitializeHobList();
EFI_STATUS InitializeTscFrequency();  // Platform/TscTimer.h
