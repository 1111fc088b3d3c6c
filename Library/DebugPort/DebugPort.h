// The serial debug port: a 16550-compatible UART that carries every debug message and assertion
// report. Initialised once, as the first library start-up step, before any firmware table is
// known; it uses no firmware service. Its one state is whether a wait for the UART has run out
// (DebugPortWait.h): a port that stalled once takes no more bytes that boot.
#pragma once

#include "Platform/Debug/DebugOutput.h"
#include "Platform/Uefi/UefiStatus.h"

// EFI_SUCCESS; the platform hook's error status; or EFI_DEVICE_ERROR when no register base is
// found.
EFI_STATUS InitializeDebugPort();

// The port implements the debug facility's output, WriteDebugPort (Platform/Debug/DebugOutput.h):
// it returns NumberOfBytes, or 0 for a null buffer, a drain request (NumberOfBytes 0), a port
// without a register base or with its FIFOs reported off; when a wait for the UART runs out, or
// the port stalled earlier, the bytes that went out before.
