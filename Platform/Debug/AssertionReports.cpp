// The reports of the three kinds of assertion: a text, a pointer that must not be null, a status
// that must not be an error. They stand on DebugPrint and DebugAssert alone, so they report through
// whatever debug facility the unit is linked with. A site given as its number (AssertionSite.h)
// is turned back into its file name, line and text here, and reports like the one with a name.
#include "Platform/Debug/AssertionSite.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Debug/DebugCore.h"
#include "Platform/Debug/DebugFormat.h"
#include "Platform/Debug/ReportTexts.h"
#include "Platform/ImageData.h"

namespace {

// Kept as arrays at their natural alignment: as literals the compiler would align each of them
// to 16 bytes.
ZORVANE_NATURALLY_ALIGNED constexpr CHAR8 STATUS_MESSAGE_FORMAT[] =
    "\nASSERT_EFI_ERROR (Status = %r)\n";
ZORVANE_NATURALLY_ALIGNED constexpr CHAR8 NOT_NULL_TAIL[] = " != ((void *) 0)";

// One copy of every report. The description is text TextNumber of the reports' texts
// (ReportTexts.h), or Text where TextNumber is 0, with NOT_NULL_TAIL after a pointer's name; a
// status assertion announces Status first and reports its own text. The description is cut where
// the report's own buffer would cut it.
void ReportAssertion(const CHAR8* FileName, UINTN LineNumber, AssertionKind Kind, UINTN TextNumber,
                     const CHAR8* Text, EFI_STATUS Status) {
  if (Kind == AssertionKind::Status) {
    DEBUG_MESSAGE(DEBUG_ERROR, STATUS_MESSAGE_FORMAT, Status);
    TextNumber = REPORT_TEXT_STATUS_ASSERTION;
  }
  CHAR8 Description[DEBUG_TEXT_BUFFER_SIZE];
  DebugTextWriter Writer = DebugTextWriterOver(Description, sizeof(Description));
  if (TextNumber != 0) {
    (void)PutReportText(Writer, TextNumber);
  } else {
    Writer.PutString(Text);
  }
  if (Kind == AssertionKind::NotNull) {
    Writer.PutString(NOT_NULL_TAIL);
  }
  Description[Writer.Length] = '\0';
  DebugAssert(FileName, LineNumber, Description);
}

}  // namespace

void DebugAssertNotNull(const CHAR8* FileName, UINTN LineNumber, const CHAR8* PointerName) {
  ReportAssertion(FileName, LineNumber, AssertionKind::NotNull, 0, PointerName, EFI_SUCCESS);
}

void DebugAssertEfiError(const CHAR8* FileName, UINTN LineNumber, EFI_STATUS Status) {
  ReportAssertion(FileName, LineNumber, AssertionKind::Status, 0, nullptr, Status);
}

void DebugAssertAtSite(UINT32 Site, UINTN Argument) {
  CHAR8 FileName[REPORT_FILE_NAME_BUFFER_SIZE];
  const UINT32 TextNumber = AssertionSiteTextNumber(Site);
  ReportAssertion(ReportTextInto(FileName, sizeof(FileName),
                                 REPORT_TEXT_FIRST_FILE + AssertionSiteFileNumber(Site) - 1),
                  AssertionSiteLine(Site), AssertionSiteKind(Site),
                  TextNumber == 0 ? 0 : REPORT_TEXT_FIRST_ASSERTION + TextNumber - 1,
                  reinterpret_cast<const CHAR8*>(Argument), Argument);
}

void DebugAssertAtListedSite(UINT32 Site) { DebugAssertAtSite(Site, 0); }
