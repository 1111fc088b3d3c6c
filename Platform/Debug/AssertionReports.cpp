// The reports of the three kinds of assertion: a text, a pointer that must not be null, a status
// that must not be an error. The reports by name stand on DebugPrint and DebugAssert alone, so
// they report through whatever debug facility the unit is linked with. A site given as its
// number (AssertionSite.h) is reported by that facility's DebugAssertAtSite, with its file name
// and description put from here.
#include "Platform/Debug/AssertionReports.h"

#include "Platform/Debug/AssertionSite.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Debug/ReportTexts.h"
#include "Platform/ImageData.h"

namespace {

// Kept as an array at its natural alignment: as a literal the compiler would align it to 16
// bytes.
ZORVANE_NATURALLY_ALIGNED constexpr CHAR8 NOT_NULL_TAIL[] = " != ((void *) 0)";

// "ASSERT <file>(<line>): <text><tail>\n" of a listed site, its longest file name, line and text.
static_assert(sizeof("ASSERT ") - 1 + REPORT_FILE_NAME_BUFFER_SIZE - 1 + sizeof("(65535): ") - 1 +
                      REPORT_ASSERTION_TEXT_BUFFER_SIZE - 1 + sizeof(NOT_NULL_TAIL) - 1 + 1 <
                  DEBUG_TEXT_BUFFER_SIZE,
              "a listed site's report is never cut");

// One copy of every description: text TextNumber of ASSERTION_TEXTS (AssertionSite.h), or Text
// where TextNumber is 0, with NOT_NULL_TAIL after a pointer's name.
void PutDescription(DebugTextWriter& Writer, bool NotNull, UINTN TextNumber, const CHAR8* Text) {
  if (TextNumber != 0) {
    PutReportText(Writer, REPORT_TEXT_FIRST_ASSERTION - 1 + TextNumber);
  } else {
    Writer.PutString(Text);
  }
  if (NotNull) {
    Writer.PutString(NOT_NULL_TAIL);
  }
}

}  // namespace

void AnnounceFailedStatus(EFI_STATUS Status) {
  DEBUG_MESSAGE(DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", Status);
}

void DebugAssertNotNull(const CHAR8* FileName, UINTN LineNumber, const CHAR8* PointerName) {
  CHAR8 Description[DEBUG_TEXT_BUFFER_SIZE];
  DebugTextWriter Writer = DebugTextWriterOver(Description, sizeof(Description));
  PutDescription(Writer, true, 0, PointerName);
  Description[Writer.Length] = '\0';
  DebugAssert(FileName, LineNumber, Description);
}

void DebugAssertEfiError(const CHAR8* FileName, UINTN LineNumber, EFI_STATUS Status) {
  AnnounceFailedStatus(Status);
  DebugAssert(FileName, LineNumber, ZORVANE_STATUS_ASSERTION_TEXT);
}

void AssertionSiteFileName::Put(DebugTextWriter& Writer) const {
  PutReportText(Writer, REPORT_TEXT_FIRST_FILE + AssertionSiteFileNumber(Site) - 1);
}

void AssertionSiteDescription::Put(DebugTextWriter& Writer) const {
  PutDescription(Writer, AssertionSiteIs(Site, AssertionKind::NotNull),
                 AssertionSiteTextNumber(Site), reinterpret_cast<const CHAR8*>(Argument));
}

void DebugAssertAtListedSite(UINT32 Site) { DebugAssertAtSite(Site, 0); }
