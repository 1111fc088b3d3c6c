// The report of ASSERT_EFI_ERROR. It stands on DebugPrint and DebugAssert alone, so it reports
// through whatever debug facility the unit is linked with.
#include "Platform/Debug/Debug.h"

void DebugAssertEfiError(const CHAR8* FileName, UINTN LineNumber, EFI_STATUS Status) {
  DEBUG_MESSAGE(DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", Status);
  DebugAssert(FileName, LineNumber, "!EFI_ERROR (Status)");
}
