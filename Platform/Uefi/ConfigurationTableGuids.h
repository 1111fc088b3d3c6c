// Configuration-table entries the driver reads or installs.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// The 64-bit TSC frequency in ticks per second, shared by every module that measures time
// with the time-stamp counter.
constexpr EFI_GUID TscFrequencyGuid = {
    0xDBA6A7E3, 0xBB57, 0x4BE7, {0x8A, 0xF8, 0xD5, 0x78, 0xDB, 0x7E, 0x56, 0x87}};
