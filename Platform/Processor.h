// Processor operations: CPUID, model-specific registers, the time-stamp counter and PAUSE.
// They act on the processor that executes them.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// Any of the register cells may be null when the caller does not want that register.
void CpuidQuery(UINT32 Leaf, UINT32* Eax, UINT32* Ebx, UINT32* Ecx, UINT32* Edx);

UINT64 MsrRead(UINT32 Index);
UINT32 MsrReadLow(UINT32 Index);
UINT64 MsrWrite(UINT32 Index, UINT64 Value);  // returns Value

UINT64 TscRead();
void SpinPause();

void CpuBreakpoint();
void CpuDeadLoop();
