// EFI_MP_SERVICES_PROTOCOL (PI 1.8, volume 2, section 13.4).
#pragma once

#include "Platform/Uefi/HiiProtocols.h"
#include "Platform/Uefi/SystemTable.h"

// Kept in the list of the protocols the start-up locates.
inline constexpr const EFI_GUID& EFI_MP_SERVICES_PROTOCOL_GUID =
    LOCATED_PROTOCOL_GUIDS[MP_SERVICES_PROTOCOL];

// Declared ahead of its definition because the function types below take a pointer to it as This,
// while the struct itself is built from those types.
struct EFI_MP_SERVICES_PROTOCOL;

// Runs on the application processors, so it must carry EFIAPI like the services do: the firmware
// calls it and passes ProcedureArgument through.
typedef void(EFIAPI* EFI_AP_PROCEDURE)(void* ProcedureArgument);

typedef EFI_STATUS(EFIAPI* EFI_MP_SERVICES_GET_NUMBER_OF_PROCESSORS)(
    EFI_MP_SERVICES_PROTOCOL* This, UINTN* NumberOfProcessors, UINTN* NumberOfEnabledProcessors);
// A null WaitEvent makes the call block until the processors finish or time out; a timeout of 0
// means no limit.
typedef EFI_STATUS(EFIAPI* EFI_MP_SERVICES_STARTUP_ALL_APS)(
    EFI_MP_SERVICES_PROTOCOL* This, EFI_AP_PROCEDURE Procedure, BOOLEAN SingleThread,
    EFI_EVENT WaitEvent, UINTN TimeoutInMicroSeconds, void* ProcedureArgument,
    UINTN** FailedCpuList);
typedef EFI_STATUS(EFIAPI* EFI_MP_SERVICES_WHOAMI)(EFI_MP_SERVICES_PROTOCOL* This,
                                                   UINTN* ProcessorNumber);

struct EFI_MP_SERVICES_PROTOCOL {
  EFI_MP_SERVICES_GET_NUMBER_OF_PROCESSORS GetNumberOfProcessors;
  EFI_UNUSED_SERVICE GetProcessorInfo;
  EFI_MP_SERVICES_STARTUP_ALL_APS StartupAllAPs;
  EFI_UNUSED_SERVICE StartupThisAP;
  EFI_UNUSED_SERVICE SwitchBSP;
  EFI_UNUSED_SERVICE EnableDisableAP;
  EFI_MP_SERVICES_WHOAMI WhoAmI;
};
// This table has no EFI_TABLE_HEADER, so slot n lies at 8 x n: StartupAllAPs is slot 2, at 16.
static_assert(offsetof(EFI_MP_SERVICES_PROTOCOL, StartupAllAPs) == 16);
static_assert(offsetof(EFI_MP_SERVICES_PROTOCOL, WhoAmI) == 48);
static_assert(sizeof(EFI_MP_SERVICES_PROTOCOL) == 56);
