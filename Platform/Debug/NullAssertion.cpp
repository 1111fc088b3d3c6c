// The report of ASSERT_NOT_NULL. Like the status assertion it stands on DebugAssert, so it
// reports through whatever debug facility the unit is linked with; the formatter only joins the
// pointer's name and the text's common tail.
#include "Platform/Debug/Debug.h"
#include "Platform/Debug/DebugFormat.h"

namespace {

// The longest pointer name in the driver is far shorter; a longer one is cut, as the report's
// own 256-byte buffer would cut it.
constexpr UINTN DESCRIPTION_BUFFER_SIZE = 128;

// Hands "<PointerName> != ((void *) 0)" to Report, which reports it at the assertion's site.
template <typename SiteReport>
[[gnu::always_inline]] inline void ReportNotNull(const CHAR8* PointerName, SiteReport Report) {
  CHAR8 Description[DESCRIPTION_BUFFER_SIZE];
  const DebugArgument Name(PointerName);
  (void)FormatDebugText(Description, sizeof(Description), "%a != ((void *) 0)", &Name, 1);
  Report(Description);
}

}  // namespace

void DebugAssertNotNull(const CHAR8* FileName, UINTN LineNumber, const CHAR8* PointerName) {
  ReportNotNull(PointerName, [&](const CHAR8* Description) {
    DebugAssert(FileName, LineNumber, Description);
  });
}

void DebugAssertNotNullAtSite(UINT32 Site, const CHAR8* PointerName) {
  ReportNotNull(PointerName,
                [&](const CHAR8* Description) { DebugAssertAtSite(Site, Description); });
}
