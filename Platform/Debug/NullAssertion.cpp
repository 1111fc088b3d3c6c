// The report of ASSERT_NOT_NULL. Like the status assertion it stands on DebugAssert alone, so it
// reports through whatever debug facility the unit is linked with.
#include "Platform/Debug.h"

namespace {

constexpr CHAR8 NOT_NULL_TAIL[] = " != ((void *) 0)";
// The longest pointer name in the driver is far shorter; a longer one is cut, as the report's
// own 256-byte buffer would cut it.
constexpr UINTN DESCRIPTION_BUFFER_SIZE = 128;

}  // namespace

void DebugAssertNotNull(const CHAR8* FileName, UINTN LineNumber, const CHAR8* PointerName) {
  CHAR8 Description[DESCRIPTION_BUFFER_SIZE];
  UINTN Length = 0;
  const CHAR8* const Parts[] = {PointerName, NOT_NULL_TAIL};
  for (const CHAR8* Part : Parts) {
    while (*Part != '\0' && Length < sizeof(Description) - 1) {
      Description[Length++] = *Part++;
    }
  }
  Description[Length] = '\0';
  DebugAssert(FileName, LineNumber, Description);
}
