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

extern EFI_HII_STRING_PROTOCOL* gHiiString;
extern EFI_HII_DATABASE_PROTOCOL* gHiiDatabase;
extern EFI_HII_CONFIG_ROUTING_PROTOCOL* gHiiConfigRouting;
extern EFI_HII_FONT_PROTOCOL* gHiiFont;
extern EFI_HII_IMAGE_PROTOCOL* gHiiImage;

extern void* mHobList;

EFI_STATUS InitializeBootServicesTable(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS InitializeRuntimeServicesTable(EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS InitializeHiiServices();
EFI_STATUS InitializeHobList();
EFI_STATUS InitializeTscFrequency();  // Platform/TscTimer.h
