// Time from the time-stamp counter. The frequency is set up once at start-up: taken from the
// configuration table, or measured against the ACPI power-management timer and installed there.
#pragma once

#include "Platform/Uefi/UefiStatus.h"

EFI_STATUS InitializeTscFrequency();

// Busy-waits at least Microseconds and returns its argument.
UINTN DelayMicroseconds(UINTN Microseconds);
