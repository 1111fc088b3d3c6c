// The report of ASSERT_EFI_ERROR. It stands on DebugPrint and DebugAssert alone, so it reports
// through whatever debug facility the unit is linked with.
#include "Platform/Debug/Debug.h"

namespace {

constexpr const CHAR8* STATUS_ASSERTION_TEXT = "!EFI_ERROR (Status)";

void PrintFailedStatus(EFI_STATUS Status) {
  DEBUG_MESSAGE(DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", Status);
}

}  // namespace

void DebugAssertEfiError(const CHAR8* FileName, UINTN LineNumber, EFI_STATUS Status) {
  PrintFailedStatus(Status);
  DebugAssert(FileName, LineNumber, STATUS_ASSERTION_TEXT);
}

void DebugAssertEfiErrorAtSite(UINT32 Site, EFI_STATUS Status) {
  PrintFailedStatus(Status);
  DebugAssertAtSite(Site, STATUS_ASSERTION_TEXT);
}
