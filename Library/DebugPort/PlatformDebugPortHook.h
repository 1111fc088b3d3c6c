// The platform's preparation of the debug port: the LPC bridge decodes the legacy serial ranges
// and the super-I/O's index pair, and the super-I/O's two UARTs are placed and activated unless
// one of them already is. Runs first in debug-port initialisation; keeps no state.
#pragma once

#include "Platform/Uefi/UefiStatus.h"

// Always EFI_SUCCESS.
EFI_STATUS PreparePlatformDebugPort();

void EnableLpcDecode();
void ProgramSuperIo();
