// Processor operations on the instruction primitives.
#include "Platform/Processor.h"

#include "Platform/Arch/ArchPrimitives.h"
#include "Platform/LinkTimeInlining.h"

// Inlined where it is called, so that the tests of the registers the caller does not want fold
// away.
ZORVANE_INLINED_AT_LINK void CpuidQuery(UINT32 Leaf, UINT32* Eax, UINT32* Ebx,
                                        UINT32* Ecx, UINT32* Edx) {
  const ArchCpuidResult Result = ArchCpuid(Leaf);
  if (Eax != nullptr) {
    *Eax = Result.Eax;
  }
  if (Ebx != nullptr) {
    *Ebx = Result.Ebx;
  }
  if (Ecx != nullptr) {
    *Ecx = Result.Ecx;
  }
  if (Edx != nullptr) {
    *Edx = Result.Edx;
  }
}

UINT64 MsrRead(UINT32 Index) { return ArchReadMsr(Index); }

UINT32 MsrReadLow(UINT32 Index) { return static_cast<UINT32>(ArchReadMsr(Index)); }

UINT64 MsrWrite(UINT32 Index, UINT64 Value) {
  ArchWriteMsr(Index, Value);
  return Value;
}

UINT64 TscRead() { return ArchReadTsc(); }

void SpinPause() { ArchPause(); }
