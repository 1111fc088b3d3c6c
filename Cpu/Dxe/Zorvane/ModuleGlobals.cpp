#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"

EFI_MP_SERVICES_PROTOCOL* mMpService = nullptr;
UINTN mNumberofCpus = 0;
CHAR16* mTotalCpuString = nullptr;

CHAR16* mCpuStringTables[CPU_STRING_TABLE_COUNT] = {};

UINT64 mMperfReference = 0;
