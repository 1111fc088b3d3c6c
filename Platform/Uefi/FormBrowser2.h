// EFI_FORM_BROWSER2_PROTOCOL (UEFI 2.10, section 35.6.1): the firmware's setup browser. Only the
// test suite's page checker uses it, to open the processor page the way a person sees it.
#pragma once

#include "Platform/Uefi/SystemTable.h"

constexpr EFI_GUID EFI_FORM_BROWSER2_PROTOCOL_GUID = {
    0xB9D4C360, 0xBCFB, 0x4F9B, {0x92, 0x98, 0x53, 0xC1, 0x36, 0x98, 0x22, 0x58}};

struct EFI_SCREEN_DESCRIPTOR {
  UINTN LeftColumn;
  UINTN RightColumn;
  UINTN TopRow;
  UINTN BottomRow;
};
static_assert(sizeof(EFI_SCREEN_DESCRIPTOR) == 32);

typedef UINTN EFI_BROWSER_ACTION_REQUEST;

struct EFI_FORM_BROWSER2_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_SEND_FORM2)(const EFI_FORM_BROWSER2_PROTOCOL* This,
                                          EFI_HII_HANDLE* Handles, UINTN HandleCount,
                                          EFI_GUID* FormSetGuid, EFI_FORM_ID FormId,
                                          const EFI_SCREEN_DESCRIPTOR* ScreenDimensions,
                                          EFI_BROWSER_ACTION_REQUEST* ActionRequest);

struct EFI_FORM_BROWSER2_PROTOCOL {
  EFI_SEND_FORM2 SendForm;
  EFI_UNUSED_SERVICE BrowserCallback;
};
static_assert(sizeof(EFI_FORM_BROWSER2_PROTOCOL) == 16);
