#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"

EFI_MP_SERVICES_PROTOCOL* mMpService = nullptr;
UINTN mNumberofCpus = 0;
CHAR16* mTotalCpuString = nullptr;

CHAR16* mCpuNameTable = nullptr;
CHAR16* mPlatformIdTable = nullptr;
CHAR16* mSteppingTable = nullptr;
CHAR16* mMicrocodeTable = nullptr;
CHAR16* mCpuidTable = nullptr;
CHAR16* mCoreFreqTable = nullptr;
CHAR16* mActualFreqTable = nullptr;
CHAR16* mLlcSizeTable = nullptr;

UINT64 mMperfReference = 0;
