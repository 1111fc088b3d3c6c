// The driver's module globals. All are zero at load; the collection pass writes them, and the
// collector writes its own processor's rows and, on its first call, mMperfReference. The pass
// frees the buffers at its end and leaves the (then stale) pointers as they are.
#pragma once

#include "Platform/Uefi/MpServices.h"

extern EFI_MP_SERVICES_PROTOCOL* mMpService;
// Every logical processor, enabled or not, as GetNumberOfProcessors reports them: the number of
// rows of each CpuStringTable.
extern UINTN mNumberofCpus;
extern CHAR16* mTotalCpuString;

// The CpuStringTables (CpuStringTable.h), one per field.
extern CHAR16* mCpuNameTable;
extern CHAR16* mPlatformIdTable;
extern CHAR16* mSteppingTable;
extern CHAR16* mMicrocodeTable;
extern CHAR16* mCpuidTable;
extern CHAR16* mCoreFreqTable;
extern CHAR16* mActualFreqTable;
extern CHAR16* mLlcSizeTable;

// IA32_MPERF counts of the bootstrap processor over one sample delay, measured by the first
// collector call and reused by every later one.
extern UINT64 mMperfReference;
