/*
 * Defines the state shared by pass and probes.
 */
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"

UINTN mNumberofCpus = 0;

CHAR16* mCpuStringBuffers[CPU_STRING_BUFFER_COUNT] = {};

// Zero makes a non-parallel build measure it first.
UINT64 mMperfReference = 0;
