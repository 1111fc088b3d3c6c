// The driver's module globals. All are zero at load; the collection pass writes them, and the
// collector writes its own processor's rows and, on its first call, mMperfReference. The pass
// frees the buffers at its end and leaves the (then stale) pointers as they are.
#pragma once

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Platform/Firmware.h"

// Located by the start-up's one locate, in its record of located protocols.
inline EFI_MP_SERVICES_PROTOCOL*& mMpService = mLocatedProtocols.MpServices;
// Every logical processor, enabled or not, as GetNumberOfProcessors reports them: the number of
// rows of each CpuStringTable.
extern UINTN mNumberofCpus;

// The total line's buffer, then the CpuStringTables (CpuStringTable.h), one per field: every
// buffer of the collection pass in allocation (and release) order, so that one loop takes and
// gives back all of them. Each is also known by its own name. They sit in one array so that the
// steps that visit every table name them by index: a table of pointers to them would need base
// relocations in the image.
constexpr UINTN CPU_STRING_BUFFER_COUNT = 1 + CPU_STRING_TABLE_COUNT;
extern CHAR16* mCpuStringBuffers[CPU_STRING_BUFFER_COUNT];
inline CHAR16*& mTotalCpuString = mCpuStringBuffers[0];
inline constexpr CHAR16** mCpuStringTables = &mCpuStringBuffers[1];
inline CHAR16*& mCpuNameTable = mCpuStringTables[CPU_NAME_TABLE];
inline CHAR16*& mPlatformIdTable = mCpuStringTables[PLATFORM_ID_TABLE];
inline CHAR16*& mSteppingTable = mCpuStringTables[STEPPING_TABLE];
inline CHAR16*& mMicrocodeTable = mCpuStringTables[MICROCODE_TABLE];
inline CHAR16*& mCpuidTable = mCpuStringTables[CPUID_TABLE];
inline CHAR16*& mCoreFreqTable = mCpuStringTables[CORE_FREQUENCY_TABLE];
inline CHAR16*& mActualFreqTable = mCpuStringTables[ACTUAL_FREQUENCY_TABLE];
inline CHAR16*& mLlcSizeTable = mCpuStringTables[LLC_SIZE_TABLE];

// IA32_MPERF counts of the bootstrap processor over one sample delay, measured by the first
// collector call and reused by every later one.
extern UINT64 mMperfReference;
