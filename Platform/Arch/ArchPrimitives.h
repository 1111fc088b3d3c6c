// The processor instructions the driver executes, one function each. This is the link-time seam
// between the driver and the machine: Platform/Arch/X64 implements it with inline assembly for
// the firmware image, Simulator/Backend implements it on the simulated machine for the host.
// Nothing outside Platform/ calls these directly; use Processor.h, PortIo.h, Mmio.h and
// PciExpress.h, which add the checks and names the rest of the driver relies on.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

struct ArchCpuidResult {
  UINT32 Eax;
  UINT32 Ebx;
  UINT32 Ecx;
  UINT32 Edx;
};

ArchCpuidResult ArchCpuid(UINT32 Leaf);       // CPUID with ECX = 0
UINT64 ArchReadMsr(UINT32 Index);            // RDMSR
void ArchWriteMsr(UINT32 Index, UINT64 Value);  // WRMSR
UINT64 ArchReadTsc();                         // RDTSC
void ArchPause();                             // PAUSE

UINT8 ArchIoRead8(UINT16 Port);  // IN AL, DX
void ArchIoWrite8(UINT16 Port, UINT8 Value);
UINT16 ArchIoRead16(UINT16 Port);
void ArchIoWrite16(UINT16 Port, UINT16 Value);
UINT32 ArchIoRead32(UINT16 Port);
void ArchIoWrite32(UINT16 Port, UINT32 Value);

// Uncached accesses to physical addresses (identity-mapped during boot services).
UINT8 ArchMmioRead8(UINTN Address);
UINT16 ArchMmioRead16(UINTN Address);
UINT32 ArchMmioRead32(UINTN Address);
void ArchMmioWrite8(UINTN Address, UINT8 Value);
void ArchMmioWrite16(UINTN Address, UINT16 Value);
void ArchMmioWrite32(UINTN Address, UINT32 Value);

void ArchBreakpoint();  // INT3
void ArchDeadLoop();    // spins until a debugger moves the instruction pointer on
